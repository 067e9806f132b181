#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/LinkedList.h"
#include "foundation/NodePool.h"

class KeyDataList;

// A text argument of the tree's operations: a C text (null allowed: it matches nothing
// and is refused by the adders), a std::string or a view.
struct KeyText {
    KeyText(const char* s) : text(s ? std::string_view(s) : std::string_view()), isNull(!s) {}
    KeyText(std::string_view s) : text(s) {}
    KeyText(const std::string& s) : text(s) {}

    std::string_view text;
    bool isNull = false;
};

// A text of a tree as the tree lends it out: a view of the bytes, which are also
// NUL-terminated (c_str), owned by the tree. It turns into a std::string where one is
// wanted and joins strings with +.
class TreeText : public std::string_view {
public:
    constexpr TreeText() : std::string_view("", 0) {}
    constexpr TreeText(const char* text, size_t length) : std::string_view(text, length) {}
    const char* c_str() const { return data(); }
    operator std::string() const { return std::string(data(), size()); }
};

inline std::string operator+(const std::string& a, TreeText b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a).append(b);
    return out;
}
inline std::string operator+(std::string&& a, TreeText b) {
    a.append(b);
    return std::move(a);
}
inline std::string operator+(TreeText a, const std::string& b) {
    std::string out(a);
    out.append(b);
    return out;
}
inline std::string operator+(TreeText a, TreeText b) {
    std::string out(a);
    out.append(b);
    return out;
}
inline std::string operator+(const char* a, TreeText b) {
    std::string out(a);
    out.append(b);
    return out;
}
inline std::string operator+(TreeText a, const char* b) {
    std::string out(a);
    out.append(b);
    return out;
}
inline std::string operator+(TreeText a, char b) {
    std::string out(a);
    out.push_back(b);
    return out;
}
inline std::string operator+(char a, TreeText b) {
    std::string out(1, a);
    out.append(b);
    return out;
}

// A member of a key-data tree: an element (key and value) or a sublist (a name and a
// child list). Every text is 8-bit and at most kMaxTextLength bytes long.
//
// Members that a tree makes itself (its adders, its reader) keep their texts in the same
// block as the member; a member made with `new` keeps them in a block of its own.
class BaseKeyDataElement : public LinkedListObject {
public:
    // Longest name, key or value a tree holds: longer texts are refused when added and
    // refused when read.
    static constexpr size_t kMaxTextLength = 1023;

    ~BaseKeyDataElement() override;
    // Members come from the tree's pool, or from the arena of the reader that made them.
    static void* operator new(size_t size);
    static void operator delete(BaseKeyDataElement* member, std::destroying_delete_t);
    // Gives the block back when a member's construction throws (a delete of a member
    // takes the one above).
    static void operator delete(void* block, size_t size);

    // Writes the member in the binary form; false when the file refused a write.
    virtual bool WriteBinary(FILE* file) const = 0;
    // Appends the member in the XML form.
    virtual void WriteXML(std::string& out) const = 0;
    virtual bool IsElement() const = 0;
    // Appends a deep copy of the member to the list.
    virtual void CloneInto(KeyDataList& list) const = 0;

    const char* GetName() const { return name_; }
    TreeText Name() const { return TreeText(name_, nameLength_); }
    // Whether the name equals `text`, ASCII case folded.
    bool NameEquals(std::string_view text, uint32_t foldedHash) const;
    // The next member of the same list, or null.
    BaseKeyDataElement* GetNextMember() const;

    // A key of a name with ASCII letters folded to lower case, as members keep it: equal
    // names give equal keys.
    static uint32_t FoldedHash(std::string_view text);

protected:
    enum class Storage : uint8_t { kPool, kArena };
    // Texts follow the member in its own block, `room` bytes of it.
    struct InlineTexts {
        uint16_t room;
    };

    // `stored` holds the name, NUL-terminated: inside the member's block when `room` is
    // not 0, else in a block of its own that the derived class frees.
    BaseKeyDataElement(const char* stored, size_t length, uint16_t room);
    BaseKeyDataElement(const char* stored, size_t length, uint16_t room, PresetId id);

    // The size of the most derived class, for freeing the member's block.
    virtual size_t ObjectSize() const = 0;
    // Whether every text of the member itself can be written.
    virtual bool HasWritableTexts() const { return nameLength_ <= kMaxTextLength; }
    bool TextsInline() const { return inlineRoom_ != 0; }

    const char* name_;
    uint32_t nameHash_;
    uint32_t nameLength_;
    // For elements: the value's length (kept here, where the layout has room).
    uint32_t valueLength_ = 0;
    uint16_t inlineRoom_ = 0;
    Storage storage_ = Storage::kPool;

private:
    friend class KeyDataList;
    friend class KeyDataTreeBuilder;
};

// A key and its value, both text.
class KeyDataElement : public BaseKeyDataElement {
public:
    KeyDataElement(KeyText key, KeyText value);
    ~KeyDataElement() override;

    bool WriteBinary(FILE* file) const override;
    void WriteXML(std::string& out) const override;
    bool IsElement() const override { return true; }
    void CloneInto(KeyDataList& list) const override;

    const char* GetKey() const { return GetName(); }
    const char* GetValue() const { return value_; }
    TreeText Value() const { return TreeText(value_, valueLength_); }

protected:
    size_t ObjectSize() const override { return sizeof(KeyDataElement); }
    bool HasWritableTexts() const override;

private:
    friend class KeyDataList;
    friend class KeyDataTreeBuilder;
    // Both texts in the member's own block, the key first.
    KeyDataElement(std::string_view key, std::string_view value, InlineTexts texts, PresetId id);
    KeyDataElement(std::string_view key, std::string_view value, InlineTexts texts);
    // Texts already in place in the member's block.
    struct Placed {};
    KeyDataElement(TreeText key, TreeText value, InlineTexts texts, PresetId id, Placed);
    // Makes a member with its texts inline, from the pool or the arena.
    static KeyDataElement* Make(std::string_view key, std::string_view value,
                                nodepool::Arena* arena, PresetId id);

    const char* value_;
};

// A named child list. The sublist owns its children unless they were taken away
// (KeyDataList::TakeSublist); then it behaves as an empty sublist.
class KeyDataSublist : public BaseKeyDataElement {
public:
    // With a new empty child list.
    explicit KeyDataSublist(KeyText name);
    // Adopts the list (null gives an empty sublist).
    KeyDataSublist(KeyText name, KeyDataList* list);
    ~KeyDataSublist() override;

    bool WriteBinary(FILE* file) const override;
    void WriteXML(std::string& out) const override;
    bool IsElement() const override { return false; }
    void CloneInto(KeyDataList& list) const override;

    // The child list, or the shared empty list when it was taken.
    KeyDataList* GetChildren() const;
    // Gives the child list up to the caller (null when already taken). A list that a
    // reader made in its arena is handed over as a copy of its own.
    KeyDataList* ReleaseChildren();

protected:
    size_t ObjectSize() const override { return sizeof(KeyDataSublist); }

private:
    friend class KeyDataList;
    friend class KeyDataTreeBuilder;
    KeyDataSublist(std::string_view name, KeyDataList* list, InlineTexts texts, PresetId id);
    KeyDataSublist(std::string_view name, KeyDataList* list, InlineTexts texts);
    static KeyDataSublist* Make(std::string_view name, KeyDataList* list, nodepool::Arena* arena,
                                PresetId id);

    KeyDataList* children;
};

// A tree of named texts: elements and sublists in insertion order. Lookups fold ASCII
// case and take the first member of the name, whatever its kind.
class KeyDataList : public LinkedList {
public:
    // Nesting below this many sublists is refused by the reader.
    static constexpr int kMaxDepth = 128;

    KeyDataList() = default;
    // A member's destructor touches only the member: the list goes in one pass.
    ~KeyDataList() override { DestroyMembersInOnePass(); }
    // Lists come from the tree's pool, or from the arena of the reader that made them.
    static void* operator new(size_t size) { return nodepool::AllocateNode(size); }
    static void operator delete(KeyDataList* list, std::destroying_delete_t);
    // Gives the block back when a list's construction throws (a delete of a list takes
    // the one above).
    static void operator delete(void* block, size_t size) { nodepool::FreeNode(block, size); }

    // Only BaseKeyDataElement members whose texts are writable are taken in; anything
    // else is refused with a trace and destroyed, since the list was handed ownership.
    void Prepend(LinkedListObject* node) override;
    void Append(LinkedListObject* node) override;

    // The process-wide empty list that lookups lend out on a miss. It refuses members,
    // and deleting it does nothing.
    static KeyDataList* SharedEmpty();

    void Add(BaseKeyDataElement* element) { Append(element); }
    // Append a new element with copies of the texts; false (with a trace) when a text is
    // null or longer than kMaxTextLength.
    bool AddString(KeyText key, KeyText value);
    // The number in "%3.6f" form (C locale).
    bool AddDouble(KeyText key, double value);
    // Appends a new empty sublist and returns its child list for filling. A refused name
    // gives the shared empty list, which refuses what is added to it.
    KeyDataList* AddSublist(KeyText name);

    // First member of that name (ASCII case folded), or null.
    BaseKeyDataElement* FindByName(KeyText name) const;
    // FindByName for each of `count` names, all in one pass of the list: found[i] answers
    // names[i]. For readers that take many keys of one list (see KeyDataPicks).
    void FindEach(const std::string_view* names, size_t count, BaseKeyDataElement** found) const;
    // FindByName, when the first match is an element.
    KeyDataElement* FindElement(KeyText key) const;
    // The child list of the first match when it is a sublist (still owned by the tree);
    // otherwise the shared empty list.
    KeyDataList* GetSublist(KeyText name) const;
    // As GetSublist, but the caller takes the child list over and the sublist stays
    // behind empty. A miss gives the shared empty list (deleting it does nothing).
    KeyDataList* TakeSublist(KeyText name);

    // The value text (owned by the tree), or null.
    const char* GetString(KeyText key) const;
    // Copies at most size - 1 bytes of the value into the buffer and terminates it.
    // False when missing or when the buffer is null or empty.
    bool GetStringCopy(KeyText key, char* buffer, size_t size) const;
    // The value as a C decimal number: leading blanks, sign, digits, point, exponent;
    // text that is not a number reads as 0.0. False, `out` untouched, when missing.
    bool GetDouble(KeyText key, double& out) const;
    // The same number, 0.0 when missing.
    double GetNumber(KeyText key) const;
    // The number truncated toward zero and clamped to the int range.
    bool GetInt(KeyText key, int& out) const;
    // A number as GetInt makes it an int.
    static int NumberToInt(double value);
    // True when the number is not zero.
    bool GetBool(KeyText key, bool& out) const;

    // Appends a deep copy of every member of the source (itself included).
    void AppendCopiesOf(const KeyDataList& source);

    // Every member in order in the binary form; false when the file refused a write.
    bool WriteBinary(FILE* file) const;
    // Every element as ` key="value" `, then ">", then every sublist.
    void WriteXML(std::string& out) const;
    // Appends the members a binary stream holds, up to its end, an end tag or the end of
    // the file. A text longer than kMaxTextLength, an item cut short by the end of the
    // file, or nesting deeper than kMaxDepth stops the read: the members read whole so
    // far stay and the answer is false. The file is read in large pieces and left just
    // after the last byte the tree used (on a file that cannot seek back, the bytes read
    // ahead are lost, with a trace).
    bool ReadBinary(FILE* file);

    // Whether the list was made by a reader in its arena.
    bool InArena() const { return ListFlags() == kArenaList; }

    BaseKeyDataElement* GetFirstMember() const {
        return static_cast<BaseKeyDataElement*>(GetHead());
    }

private:
    friend class KeyDataSublist;
    friend class KeyDataTreeBuilder;
    friend class KeyDataSublistBuilder;
    static constexpr uint8_t kArenaList = 1;

    // Whether the list takes a new sublist of that name (with a trace when not).
    bool TakesSublist(KeyText name) const;
    // Appends a sublist of that name holding `children`; the name is checked.
    void AppendSublist(std::string_view name, KeyDataList* children);
    // A new element of checked texts.
    static KeyDataElement* NewElement(const KeyText& key, const KeyText& value);

    // Whether a node may become a member; a refused free node is destroyed.
    static bool Admit(LinkedListObject* node);
    // The first member of that name, the name's folded hash given.
    BaseKeyDataElement* FindByNameHashed(std::string_view name, uint32_t hash) const;
};

// Fills a new child list that no other thread can reach before it is attached, so its
// members go in without the list's lock, and then appends it to a parent list as a
// sublist: the same tree as AddSublist followed by the same adds. A list never attached
// goes with the builder.
class KeyDataSublistBuilder {
public:
    KeyDataSublistBuilder();
    ~KeyDataSublistBuilder();
    KeyDataSublistBuilder(const KeyDataSublistBuilder&) = delete;
    KeyDataSublistBuilder& operator=(const KeyDataSublistBuilder&) = delete;

    // As KeyDataList's adders; false once the list was attached.
    bool AddString(KeyText key, KeyText value);
    bool AddDouble(KeyText key, double value);
    // Appends the list to `parent` as a sublist of that name and answers it, owned by the
    // parent from then on. A name the parent refuses gives the shared empty list, and the
    // list built goes.
    KeyDataList* AttachTo(KeyDataList& parent, KeyText name);

private:
    KeyDataList* list_;
};

// What a binary stream holds, told item by item by KeyDataStreamReader::Scan without
// building a tree. Texts are lent for the call only, and are not NUL-terminated.
class KeyDataVisitor {
public:
    virtual void OnElement(std::string_view key, std::string_view value, int depth) = 0;
    // A sublist begins at `depth` (its members are at depth + 1)...
    virtual void OnSublistBegin(std::string_view name, int depth) = 0;
    // ... and ends at its end tag.
    virtual void OnSublistEnd(int depth) = 0;

protected:
    ~KeyDataVisitor() = default;
};

// Reads a binary stream from a file in large pieces, one top-level member at a time, for
// readers that use a member and let it go before taking the next (a plan is read so), or
// only looks it through (Scan). Members are made in an arena of the reader's own; their
// blocks go back as they are freed. When the reader goes, the file stands just after the
// last byte it used.
class KeyDataStreamReader {
public:
    explicit KeyDataStreamReader(FILE* file);
    ~KeyDataStreamReader();
    KeyDataStreamReader(const KeyDataStreamReader&) = delete;
    KeyDataStreamReader& operator=(const KeyDataStreamReader&) = delete;

    // Appends the next member of the top level to `list`, with everything under it; true
    // when one was read whole. False at the end of the top level (an end tag or the end
    // of the file) and when the stream is damaged; nothing is appended then.
    bool ReadMember(KeyDataList& list);
    // Appends every member up to the end of the top level, as KeyDataList::ReadBinary.
    bool ReadAll(KeyDataList& list);
    // Tells the visitor every item up to the end of the top level, building nothing.
    // False when the stream is damaged (the visitor has seen what came before).
    bool Scan(KeyDataVisitor& visitor);

    // The byte that ended the top level (0x02 or 0x03); -1 while none was read, at the end
    // of the file, or in a damaged stream.
    int EndTag() const { return endTag_; }
    // Whether the stream was found damaged: an item cut short, a text over
    // kMaxTextLength or nesting deeper than KeyDataList::kMaxDepth.
    bool Damaged() const { return damaged_; }

private:
    class Source;
    std::unique_ptr<Source> source_;
    nodepool::Arena arena_;
    NodeIdRun ids_;
    int endTag_ = -1;
    bool damaged_ = false;
};

// Parses the leading C decimal number of a text the way the tree reads values (0.0 when
// the text does not start with one).
double ParseKeyDataNumber(std::string_view text);
// How AppendXmlText writes a byte that is not part of valid UTF-8: as the code point of
// its own value, or as U+FFFD.
enum class XmlInvalidByte { kOwnValue, kReplacement };

// Appends a text for use inside XML: & < > " become entities and every other character
// outside ASCII a decimal character reference of its code point (a byte that is not part
// of valid UTF-8 counts as its own code point unless told otherwise).
void AppendXmlText(std::string& out, std::string_view text,
                   XmlInvalidByte invalid = XmlInvalidByte::kOwnValue);

// Keys of one list looked up together in one pass (KeyDataList::FindEach), then read as
// the list's own getters read them. Key i is names[i] of the array the picks were made
// with; the members stay the list's. For example:
//
//   constexpr std::string_view kKeys[] = {"Width", "Depth"};
//   const KeyDataPicks picks(list, kKeys);
//   double width = picks.GetNumber(PickIndex(kKeys, "Width"));
template <size_t N>
class KeyDataPicks {
public:
    KeyDataPicks(const KeyDataList& list, const std::string_view (&names)[N]) {
        list.FindEach(names, N, found_);
    }

    BaseKeyDataElement* Find(size_t i) const { return found_[i]; }
    // The member when it is an element, else null.
    const KeyDataElement* FindElement(size_t i) const {
        return found_[i] && found_[i]->IsElement() ? static_cast<const KeyDataElement*>(found_[i])
                                                   : nullptr;
    }
    const char* GetString(size_t i) const {
        const KeyDataElement* element = FindElement(i);
        return element ? element->GetValue() : nullptr;
    }
    bool GetDouble(size_t i, double& out) const {
        const KeyDataElement* element = FindElement(i);
        if (!element) return false;
        out = ParseKeyDataNumber(element->Value());
        return true;
    }
    double GetNumber(size_t i) const {
        double value = 0.0;
        GetDouble(i, value);
        return value;
    }
    bool GetInt(size_t i, int& out) const {
        double value;
        if (!GetDouble(i, value)) return false;
        out = KeyDataList::NumberToInt(value);
        return true;
    }
    bool GetBool(size_t i, bool& out) const {
        double value;
        if (!GetDouble(i, value)) return false;
        out = value != 0.0;
        return true;
    }
    // The child list when the member is a sublist, else the shared empty list.
    KeyDataList* GetSublist(size_t i) const {
        if (!found_[i] || found_[i]->IsElement()) return KeyDataList::SharedEmpty();
        return static_cast<const KeyDataSublist*>(found_[i])->GetChildren();
    }

private:
    BaseKeyDataElement* found_[N];
};

// The index of `name` in a constant array of picked names; a name the array lacks does
// not compile.
template <size_t N>
consteval size_t PickIndex(const std::string_view (&names)[N], std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (names[i] == name) return i;
    throw "the name is not among the picked names";
}
