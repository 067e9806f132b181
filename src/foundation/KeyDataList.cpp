#include "foundation/KeyDataList.h"

#include <locale.h>
#include <stdlib.h>
#include <sys/types.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>

#include "foundation/FixedDecimal.h"
#include "foundation/Trace.h"

namespace {

enum Tag : unsigned char {
    kTagSublist = 0x00,
    kTagElement = 0x01,
    kTagEndOfList = 0x02,
    kTagEndOfFile = 0x03,
};

// The empty list that lookups lend out on a miss. It takes no members, and a `delete`
// through any pointer to it is absorbed: the destroying delete runs instead of the
// destructor.
class SharedEmptyKeyDataList final : public KeyDataList {
public:
    void Prepend(LinkedListObject* node) override { Refuse(node); }
    void Append(LinkedListObject* node) override { Refuse(node); }

    void operator delete(SharedEmptyKeyDataList*, std::destroying_delete_t) {
        TraceWrite("KeyDataList: the shared empty list cannot be deleted");
    }

private:
    static void Refuse(LinkedListObject* node) {
        TraceWrite("KeyDataList: the shared empty list takes no members");
        // The list was handed ownership of a free node; a node of another list stays there.
        if (node && !node->GetOwner()) delete node;
    }
};

unsigned char FoldAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        // Names are nearly always looked up as they were written: bytes mostly match as
        // they are, and only those that differ are folded.
        if (x != y && FoldAscii(x) != FoldAscii(y)) return false;
    }
    return true;
}

bool IsWritableText(std::string_view text) {
    return text.size() <= BaseKeyDataElement::kMaxTextLength;
}

// Copies the text to `at` with a terminating NUL; answers `at`.
char* Place(char* at, std::string_view text) {
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\0';
    return at;
}

// A block of its own for texts of a member made with `new`.
char* OwnTextBlock(size_t size) {
    return static_cast<char*>(nodepool::AllocateNode(size));
}

// Bytes of inline texts, rounded so that the block keeps the pool's alignment.
size_t InlineRoom(size_t textBytes) {
    return (textBytes + 7) & ~size_t(7);
}

// Collects the binary form in memory and hands it to the file in large pieces.
class BinaryWriter {
public:
    // The buffer starts small and grows with what is written: a writer is made for every
    // object a plan writes, most of them a few hundred bytes, and a large block taken and
    // given back each time makes the allocator hand memory to the system and take it back.
    explicit BinaryWriter(FILE* file)
        : file_(file), buffer_(new char[kStartSize]), capacity_(kStartSize) {}
    ~BinaryWriter() { delete[] buffer_; }
    BinaryWriter(const BinaryWriter&) = delete;
    BinaryWriter& operator=(const BinaryWriter&) = delete;

    void Byte(unsigned char byte) {
        Reserve(1);
        buffer_[size_++] = static_cast<char>(byte);
    }

    // u16 little-endian length, then the bytes.
    bool Text(std::string_view text) {
        if (!IsWritableText(text)) {
            TraceWrite("KeyDataList: text too long to write");
            return false;
        }
        Reserve(2 + text.size());
        char* at = buffer_ + size_;
        at[0] = static_cast<char>(text.size() & 0xFF);
        at[1] = static_cast<char>(text.size() >> 8);
        if (!text.empty()) std::memcpy(at + 2, text.data(), text.size());
        size_ += 2 + text.size();
        return size_ < kFlushSize || Flush();
    }

    bool Member(const BaseKeyDataElement& member) {
        if (member.IsElement()) {
            Byte(kTagElement);
            return Text(member.Name()) &&
                   Text(static_cast<const KeyDataElement&>(member).Value());
        }
        Byte(kTagSublist);
        if (!Text(member.Name()) || !List(*static_cast<const KeyDataSublist&>(member).GetChildren()))
            return false;
        Byte(kTagEndOfList);
        return true;
    }

    bool List(const KeyDataList& list) {
        platform::LockHolder hold(list.GetLock());
        for (auto* member = list.GetFirstMember(); member; member = member->GetNextMember())
            if (!Member(*member)) return false;
        return true;
    }

    // Writes what is collected; false when the file refused it.
    bool Flush() {
        const bool written = size_ == 0 || std::fwrite(buffer_, 1, size_, file_) == size_;
        size_ = 0;
        return written;
    }

private:
    static constexpr size_t kFlushSize = 64 * 1024;
    static constexpr size_t kStartSize = 4 * 1024;

    // Room for `more` bytes after what is collected.
    void Reserve(size_t more) {
        if (size_ + more <= capacity_) return;
        size_t capacity = capacity_ * 2;
        while (capacity < size_ + more) capacity *= 2;
        char* grown = new char[capacity];
        std::memcpy(grown, buffer_, size_);
        delete[] buffer_;
        buffer_ = grown;
        capacity_ = capacity;
    }

    FILE* file_;
    char* buffer_;
    size_t size_ = 0;
    size_t capacity_;
};

locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

void AppendCharacterReference(std::string& out, uint32_t codePoint) {
    out += "&#";
    out += std::to_string(codePoint);
    out += ';';
}

// Length and code point of a well-formed UTF-8 sequence at the start of `text`; 0 when
// it is not one.
size_t DecodeUtf8(std::string_view text, uint32_t& codePoint) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length;
    uint32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF) return 0;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
    return length;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Members

namespace {

// Cheap to make for every member a reader builds: the length and three of the folded
// bytes, which tell apart nearly all the names of one list. (Here, so that the lookups
// of this file inline it.)
inline uint32_t HashOfName(std::string_view text) {
    const size_t n = text.size();
    if (n == 0) return 0;
    const auto at = [&](size_t i) { return static_cast<uint32_t>(FoldAscii(static_cast<unsigned char>(text[i]))); };
    return static_cast<uint32_t>(n & 0xFF) | at(0) << 8 | at(n / 2) << 16 | at(n - 1) << 24;
}

}  // namespace

uint32_t BaseKeyDataElement::FoldedHash(std::string_view text) {
    return HashOfName(text);
}

BaseKeyDataElement::BaseKeyDataElement(const char* stored, size_t length, uint16_t room)
    : name_(stored),
      nameHash_(HashOfName(std::string_view(stored, length))),
      nameLength_(static_cast<uint32_t>(length)),
      inlineRoom_(room) {}

BaseKeyDataElement::BaseKeyDataElement(const char* stored, size_t length, uint16_t room,
                                       PresetId id)
    : LinkedListObject(id),
      name_(stored),
      nameHash_(HashOfName(std::string_view(stored, length))),
      nameLength_(static_cast<uint32_t>(length)),
      inlineRoom_(room) {}

BaseKeyDataElement::~BaseKeyDataElement() = default;

void* BaseKeyDataElement::operator new(size_t size) {
    return nodepool::AllocateNode(size);
}

void BaseKeyDataElement::operator delete(BaseKeyDataElement* member, std::destroying_delete_t) {
    const Storage storage = member->storage_;
    const size_t size = member->ObjectSize() + member->inlineRoom_;
    member->~BaseKeyDataElement();
    if (storage == Storage::kArena)
        nodepool::Arena::Free(member);
    else
        nodepool::FreeNode(member, size);
}

void BaseKeyDataElement::operator delete(void* block, size_t size) {
    nodepool::FreeNode(block, size);
}

bool BaseKeyDataElement::NameEquals(std::string_view text, uint32_t foldedHash) const {
    return nameLength_ == text.size() && nameHash_ == foldedHash &&
           EqualsIgnoringAsciiCase(std::string_view(name_, nameLength_), text);
}

BaseKeyDataElement* BaseKeyDataElement::GetNextMember() const {
    return static_cast<BaseKeyDataElement*>(GetNext());
}

namespace {

// A member made with `new` keeps its texts in a block of its own: the name, then (for an
// element) the value, each NUL-terminated.
char* OwnTexts(std::string_view first, std::string_view second, bool both) {
    char* block = OwnTextBlock(first.size() + 1 + (both ? second.size() + 1 : 0));
    Place(block, first);
    if (both) Place(block + first.size() + 1, second);
    return block;
}

}  // namespace

KeyDataElement::KeyDataElement(KeyText key, KeyText value)
    : BaseKeyDataElement(OwnTexts(key.text, value.text, true), key.text.size(), 0),
      value_(name_ + key.text.size() + 1) {
    valueLength_ = static_cast<uint32_t>(value.text.size());
}

KeyDataElement::KeyDataElement(std::string_view key, std::string_view value, InlineTexts texts,
                               PresetId id)
    : BaseKeyDataElement(Place(reinterpret_cast<char*>(this) + sizeof(KeyDataElement), key),
                         key.size(), texts.room, id),
      value_(Place(const_cast<char*>(name_) + key.size() + 1, value)) {
    valueLength_ = static_cast<uint32_t>(value.size());
}

KeyDataElement::KeyDataElement(std::string_view key, std::string_view value, InlineTexts texts)
    : BaseKeyDataElement(Place(reinterpret_cast<char*>(this) + sizeof(KeyDataElement), key),
                         key.size(), texts.room),
      value_(Place(const_cast<char*>(name_) + key.size() + 1, value)) {
    valueLength_ = static_cast<uint32_t>(value.size());
}

KeyDataElement::KeyDataElement(TreeText key, TreeText value, InlineTexts texts, PresetId id, Placed)
    : BaseKeyDataElement(key.data(), key.size(), texts.room, id), value_(value.data()) {
    valueLength_ = static_cast<uint32_t>(value.size());
}

KeyDataElement::~KeyDataElement() {
    if (!TextsInline())
        nodepool::FreeNode(const_cast<char*>(name_), nameLength_ + 1 + valueLength_ + 1);
}

KeyDataElement* KeyDataElement::Make(std::string_view key, std::string_view value,
                                     nodepool::Arena* arena, PresetId id) {
    if (arena && value.data() == key.data() + key.size() + 2) {
        // Straight from a stream, where the value's two length bytes follow the key: both
        // texts are copied in one go, the key's NUL over the first length byte.
        const size_t room = InlineRoom(key.size() + 2 + value.size() + 1);
        const size_t size = sizeof(KeyDataElement) + room;
        void* block = arena->Allocate(size);
        char* texts = static_cast<char*>(block) + sizeof(KeyDataElement);
        // The member is made from the stream's bytes, which are in the cache, and then
        // pointed at its own copies: the name's key is not read back from the fresh copy.
        auto* element = ::new (block) KeyDataElement(
            TreeText(key.data(), key.size()), TreeText(value.data(), value.size()),
            InlineTexts{static_cast<uint16_t>(room)}, id, Placed{});
        std::memcpy(texts, key.data(), key.size() + 2 + value.size());
        texts[key.size()] = '\0';
        texts[key.size() + 2 + value.size()] = '\0';
        element->name_ = texts;
        element->value_ = texts + key.size() + 2;
        element->storage_ = Storage::kArena;
        return element;
    }
    const size_t room = InlineRoom(key.size() + value.size() + 2);
    const size_t size = sizeof(KeyDataElement) + room;
    void* block = arena ? arena->Allocate(size) : nodepool::AllocateNode(size);
    KeyDataElement* element =
        id.id ? ::new (block) KeyDataElement(key, value, InlineTexts{static_cast<uint16_t>(room)}, id)
              : ::new (block) KeyDataElement(key, value, InlineTexts{static_cast<uint16_t>(room)});
    if (arena) element->storage_ = Storage::kArena;
    return element;
}

bool KeyDataElement::HasWritableTexts() const {
    return BaseKeyDataElement::HasWritableTexts() && valueLength_ <= kMaxTextLength;
}

bool KeyDataElement::WriteBinary(FILE* file) const {
    if (!PRECONDITION(file != nullptr, "no file to write the element to")) return false;
    BinaryWriter out(file);
    const bool written = out.Member(*this);
    return out.Flush() && written;
}

void KeyDataElement::WriteXML(std::string& out) const {
    out += ' ';
    AppendXmlText(out, Name());
    out += "=\"";
    AppendXmlText(out, Value());
    out += "\" ";
}

void KeyDataElement::CloneInto(KeyDataList& list) const {
    list.AddString(Name(), Value());
}

KeyDataSublist::KeyDataSublist(KeyText name)
    : BaseKeyDataElement(OwnTexts(name.text, {}, false), name.text.size(), 0),
      children(new KeyDataList) {}

KeyDataSublist::KeyDataSublist(KeyText name, KeyDataList* list)
    : BaseKeyDataElement(OwnTexts(name.text, {}, false), name.text.size(), 0),
      children(list == KeyDataList::SharedEmpty() ? nullptr : list) {}

KeyDataSublist::KeyDataSublist(std::string_view name, KeyDataList* list, InlineTexts texts,
                               PresetId id)
    : BaseKeyDataElement(Place(reinterpret_cast<char*>(this) + sizeof(KeyDataSublist), name),
                         name.size(), texts.room, id),
      children(list) {}

KeyDataSublist::KeyDataSublist(std::string_view name, KeyDataList* list, InlineTexts texts)
    : BaseKeyDataElement(Place(reinterpret_cast<char*>(this) + sizeof(KeyDataSublist), name),
                         name.size(), texts.room),
      children(list) {}

KeyDataSublist* KeyDataSublist::Make(std::string_view name, KeyDataList* list,
                                     nodepool::Arena* arena, PresetId id) {
    const size_t room = InlineRoom(name.size() + 1);
    const size_t size = sizeof(KeyDataSublist) + room;
    void* block = arena ? arena->Allocate(size) : nodepool::AllocateNode(size);
    KeyDataSublist* sublist =
        id.id ? ::new (block) KeyDataSublist(name, list, InlineTexts{static_cast<uint16_t>(room)}, id)
              : ::new (block) KeyDataSublist(name, list, InlineTexts{static_cast<uint16_t>(room)});
    if (arena) sublist->storage_ = Storage::kArena;
    return sublist;
}

KeyDataSublist::~KeyDataSublist() {
    delete children;
    if (!TextsInline()) nodepool::FreeNode(const_cast<char*>(name_), nameLength_ + 1);
}

KeyDataList* KeyDataSublist::GetChildren() const {
    return children ? children : KeyDataList::SharedEmpty();
}

KeyDataList* KeyDataSublist::ReleaseChildren() {
    KeyDataList* taken = children;
    children = nullptr;
    if (taken && taken->InArena()) {
        // The reader's blocks go back with the tree it read: the caller, who may keep the
        // list for long, gets a copy of its own.
        auto* copy = new KeyDataList;
        copy->AppendCopiesOf(*taken);
        delete taken;
        taken = copy;
    }
    return taken;
}

bool KeyDataSublist::WriteBinary(FILE* file) const {
    if (!PRECONDITION(file != nullptr, "no file to write the sublist to")) return false;
    BinaryWriter out(file);
    const bool written = out.Member(*this);
    return out.Flush() && written;
}

void KeyDataSublist::WriteXML(std::string& out) const {
    out += '<';
    AppendXmlText(out, Name());
    out += ' ';
    GetChildren()->WriteXML(out);
    out += "</";
    AppendXmlText(out, Name());
    out += '>';
}

void KeyDataSublist::CloneInto(KeyDataList& list) const {
    auto* copy = new KeyDataList;
    copy->AppendCopiesOf(*GetChildren());
    list.Add(Make(Name(), copy, nullptr, LinkedListObject::PresetId{0}));
}

// ---------------------------------------------------------------------------------------
// The list

void KeyDataList::operator delete(KeyDataList* list, std::destroying_delete_t) {
    const bool arena = list->InArena();
    list->~KeyDataList();
    if (arena)
        nodepool::Arena::Free(list);
    else
        nodepool::FreeNode(list, sizeof(KeyDataList));
}

KeyDataList* KeyDataList::SharedEmpty() {
    static SharedEmptyKeyDataList shared;
    return &shared;
}

bool KeyDataList::Admit(LinkedListObject* node) {
    // A null node, or one in a list, is left to the base operation's refusal.
    if (!node || node->GetOwner()) return true;
    // The tree's own kinds are told apart without a full cast.
    const std::type_info& type = typeid(*node);
    auto* member = type == typeid(KeyDataElement) || type == typeid(KeyDataSublist)
                       ? static_cast<BaseKeyDataElement*>(node)
                       : dynamic_cast<BaseKeyDataElement*>(node);
    if (PRECONDITION(member && member->HasWritableTexts(),
                     "KeyDataList member is not an element or has a text over 1023 bytes")) {
        return true;
    }
    delete node;
    return false;
}

void KeyDataList::Prepend(LinkedListObject* node) {
    if (Admit(node)) LinkedList::Prepend(node);
}

void KeyDataList::Append(LinkedListObject* node) {
    if (Admit(node)) LinkedList::Append(node);
}

namespace {

// Whether both texts can make an element; traced only when they cannot (a plan adds
// hundreds of thousands of texts).
bool ElementTextsValid(const KeyText& key, const KeyText& value) {
    if (key.isNull || value.isNull) {
        PRECONDITION(false, "AddString with a null text");
        return false;
    }
    if (!IsWritableText(key.text) || !IsWritableText(value.text)) {
        PRECONDITION(false, "AddString text over 1023 bytes refused");
        return false;
    }
    return true;
}

// The number as AddDouble stores it, in `buffer`; empty (traced) when it could not be
// formatted.
std::string_view NumberText(double value, char (&buffer)[kFixedSixBufferSize]) {
    const size_t length = FormatFixedSix(value, buffer);
    if (length == 0) PRECONDITION(false, "AddDouble could not format the number");
    return std::string_view(buffer, length);
}

}  // namespace

KeyDataElement* KeyDataList::NewElement(const KeyText& key, const KeyText& value) {
    return KeyDataElement::Make(key.text, value.text, nullptr, LinkedListObject::PresetId{0});
}

void KeyDataList::AppendSublist(std::string_view name, KeyDataList* children) {
    LinkedList::Append(KeyDataSublist::Make(name, children, nullptr, LinkedListObject::PresetId{0}));
}

bool KeyDataList::AddString(KeyText key, KeyText value) {
    if (!ElementTextsValid(key, value)) return false;
    if (this == SharedEmpty()) {
        TraceWrite("KeyDataList: the shared empty list takes no members");
        return false;
    }
    // The texts are checked: the member goes straight to the base list.
    LinkedList::Append(NewElement(key, value));
    return true;
}

bool KeyDataList::AddDouble(KeyText key, double value) {
    char buffer[kFixedSixBufferSize];
    const std::string_view text = NumberText(value, buffer);
    return !text.empty() && AddString(key, text);
}

bool KeyDataList::TakesSublist(KeyText name) const {
    if (!PRECONDITION(!name.isNull && IsWritableText(name.text),
                      "AddSublist name is null or over 1023 bytes")) {
        return false;
    }
    if (this == SharedEmpty()) {
        TraceWrite("KeyDataList: the shared empty list takes no members");
        return false;
    }
    return true;
}

KeyDataList* KeyDataList::AddSublist(KeyText name) {
    if (!TakesSublist(name)) return SharedEmpty();
    auto* children = new KeyDataList;
    AppendSublist(name.text, children);
    return children;
}

KeyDataSublistBuilder::KeyDataSublistBuilder() : list_(new KeyDataList) {}

KeyDataSublistBuilder::~KeyDataSublistBuilder() {
    if (list_) delete list_;
}

bool KeyDataSublistBuilder::AddString(KeyText key, KeyText value) {
    if (!PRECONDITION(list_ != nullptr, "KeyDataSublistBuilder used after its list was attached"))
        return false;
    if (!ElementTextsValid(key, value)) return false;
    // Only this builder can reach the list until it is attached: no lock is needed.
    list_->LinkAtTail(KeyDataList::NewElement(key, value));
    return true;
}

bool KeyDataSublistBuilder::AddDouble(KeyText key, double value) {
    char buffer[kFixedSixBufferSize];
    const std::string_view text = NumberText(value, buffer);
    return !text.empty() && AddString(key, text);
}

KeyDataList* KeyDataSublistBuilder::AttachTo(KeyDataList& parent, KeyText name) {
    if (!PRECONDITION(list_ != nullptr, "KeyDataSublistBuilder attached twice"))
        return KeyDataList::SharedEmpty();
    if (!parent.TakesSublist(name)) return KeyDataList::SharedEmpty();
    KeyDataList* children = list_;
    list_ = nullptr;
    parent.AppendSublist(name.text, children);
    return children;
}

BaseKeyDataElement* KeyDataList::FindByNameHashed(std::string_view name, uint32_t hash) const {
    platform::LockHolder hold(GetLock());
    for (auto* member = GetFirstMember(); member; member = member->GetNextMember()) {
        if (member->nameHash_ == hash && member->NameEquals(name, hash)) return member;
    }
    return nullptr;
}

BaseKeyDataElement* KeyDataList::FindByName(KeyText name) const {
    if (name.isNull) return nullptr;
    return FindByNameHashed(name.text, HashOfName(name.text));
}

void KeyDataList::FindEach(const std::string_view* names, size_t count,
                           BaseKeyDataElement** found) const {
    constexpr size_t kBatch = 64;
    uint32_t hashes[kBatch];
    // A few names are compared with each member in turn; more are filed by a few bits of
    // their keys, so that a member meets only the names that share its bits (most meet
    // one or none).
    constexpr size_t kFewNames = 8;
    constexpr int kSlotBits = 7;
    const auto slotOf = [](uint32_t hash) { return hash * 0x9E3779B1u >> (32 - kSlotBits); };
    // 1 + the index of a slot's first name, and of the next name of the same slot; 0: none.
    uint8_t firstOfSlot[size_t(1) << kSlotBits];
    uint8_t nextOfSlot[kBatch];
    for (size_t from = 0; from < count; from += kBatch) {
        const size_t n = count - from < kBatch ? count - from : kBatch;
        const std::string_view* batch = names + from;
        BaseKeyDataElement** answers = found + from;
        const bool few = n <= kFewNames;
        if (!few) std::memset(firstOfSlot, 0, sizeof firstOfSlot);
        for (size_t i = n; i-- > 0;) {
            hashes[i] = HashOfName(batch[i]);
            answers[i] = nullptr;
            if (few) continue;
            const uint32_t slot = slotOf(hashes[i]);
            nextOfSlot[i] = firstOfSlot[slot];
            firstOfSlot[slot] = static_cast<uint8_t>(i + 1);
        }
        const auto take = [&](BaseKeyDataElement* member, uint32_t hash, size_t i) {
            if (hashes[i] != hash || answers[i] || member->nameLength_ != batch[i].size() ||
                !EqualsIgnoringAsciiCase(member->Name(), batch[i]))
                return false;
            answers[i] = member;
            return true;
        };
        size_t missing = n;
        platform::LockHolder hold(GetLock());
        for (auto* member = GetFirstMember(); member && missing; member = member->GetNextMember()) {
            const uint32_t hash = member->nameHash_;
            if (few) {
                for (size_t i = 0; i < n; ++i) missing -= take(member, hash, i);
            } else {
                for (size_t k = firstOfSlot[slotOf(hash)]; k; k = nextOfSlot[k - 1])
                    missing -= take(member, hash, k - 1);
            }
        }
    }
}

KeyDataElement* KeyDataList::FindElement(KeyText key) const {
    BaseKeyDataElement* member = FindByName(key);
    return member && member->IsElement() ? static_cast<KeyDataElement*>(member) : nullptr;
}

KeyDataList* KeyDataList::GetSublist(KeyText name) const {
    BaseKeyDataElement* member = FindByName(name);
    if (!member || member->IsElement()) return SharedEmpty();
    return static_cast<KeyDataSublist*>(member)->GetChildren();
}

KeyDataList* KeyDataList::TakeSublist(KeyText name) {
    platform::LockHolder hold(GetLock());
    BaseKeyDataElement* member = FindByName(name);
    if (!member || member->IsElement()) return SharedEmpty();
    KeyDataList* taken = static_cast<KeyDataSublist*>(member)->ReleaseChildren();
    return taken ? taken : SharedEmpty();
}

const char* KeyDataList::GetString(KeyText key) const {
    const KeyDataElement* element = FindElement(key);
    return element ? element->GetValue() : nullptr;
}

bool KeyDataList::GetStringCopy(KeyText key, char* buffer, size_t size) const {
    if (!PRECONDITION(buffer && size > 0, "GetStringCopy without a buffer")) return false;
    const KeyDataElement* element = FindElement(key);
    if (!element) return false;
    const TreeText value = element->Value();
    const size_t copied = value.size() < size ? value.size() : size - 1;
    std::memcpy(buffer, value.data(), copied);
    buffer[copied] = '\0';
    if (copied < value.size()) TraceWrite("KeyDataList: GetStringCopy truncated a value");
    return true;
}

bool KeyDataList::GetDouble(KeyText key, double& out) const {
    const KeyDataElement* element = FindElement(key);
    if (!element) return false;
    out = ParseKeyDataNumber(element->Value());
    return true;
}

double KeyDataList::GetNumber(KeyText key) const {
    double value = 0.0;
    GetDouble(key, value);
    return value;
}

bool KeyDataList::GetInt(KeyText key, int& out) const {
    double value;
    if (!GetDouble(key, value)) return false;
    out = NumberToInt(value);
    return true;
}

int KeyDataList::NumberToInt(double value) {
    int out;
    value = std::trunc(value);
    if (value < static_cast<double>(INT_MIN)) {
        TraceWrite("KeyDataList: GetInt value below the int range");
        out = INT_MIN;
    } else if (value > static_cast<double>(INT_MAX)) {
        TraceWrite("KeyDataList: GetInt value above the int range");
        out = INT_MAX;
    } else {
        out = static_cast<int>(value);
    }
    return out;
}

bool KeyDataList::GetBool(KeyText key, bool& out) const {
    double value;
    if (!GetDouble(key, value)) return false;
    out = value != 0.0;
    return true;
}

void KeyDataList::AppendCopiesOf(const KeyDataList& source) {
    platform::LockHolder holdSource(source.GetLock());
    platform::LockHolder hold(GetLock());
    // Up to the source's present tail, so that copying a list into itself ends.
    const LinkedListObject* last = source.GetTail();
    for (auto* member = source.GetFirstMember(); member; member = member->GetNextMember()) {
        member->CloneInto(*this);
        if (member == last) break;
    }
}

bool KeyDataList::WriteBinary(FILE* file) const {
    if (!PRECONDITION(file != nullptr, "WriteBinary without a file")) return false;
    BinaryWriter out(file);
    const bool written = out.List(*this);
    return out.Flush() && written;
}

void KeyDataList::WriteXML(std::string& out) const {
    platform::LockHolder hold(GetLock());
    for (auto* member = GetFirstMember(); member; member = member->GetNextMember()) {
        if (member->IsElement()) member->WriteXML(out);
    }
    out += '>';
    for (auto* member = GetFirstMember(); member; member = member->GetNextMember()) {
        if (!member->IsElement()) member->WriteXML(out);
    }
}

bool KeyDataList::ReadBinary(FILE* file) {
    if (!PRECONDITION(file != nullptr, "ReadBinary without a file")) return false;
    if (this == SharedEmpty()) {
        // The stream is read as usual; what it holds is refused.
        TraceWrite("KeyDataList: the shared empty list takes no members");
        KeyDataList refused;
        return refused.ReadBinary(file);
    }
    KeyDataStreamReader reader(file);
    return reader.ReadAll(*this);
}

// ---------------------------------------------------------------------------------------
// Reading

// Reads a stream in large pieces and lends out runs of its bytes. When it is done, the
// file stands just after the last byte taken, as if it had been read byte by byte.
class KeyDataStreamReader::Source {
public:
    explicit Source(FILE* file) : file_(file), buffer_(new unsigned char[kChunkSize]) {}
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    ~Source() {
        const size_t left = end_ - position_;
        if (left > 0) {
            // Bytes read ahead go back to the file (this also clears its end-of-file mark).
            if (fseeko(file_, -static_cast<off_t>(left), SEEK_CUR) != 0)
                TraceWrite("KeyDataList: cannot give back the bytes read after the tree");
        } else if (!reachedEnd_ && std::feof(file_) && !std::ferror(file_)) {
            // The tree ended exactly where the file does; only reading on finds the end.
            std::clearerr(file_);
        }
    }

    // At least `n` (at most kChunkSize) bytes at Data(); false when the file ends first.
    bool Have(size_t n) { return end_ - position_ >= n || Fill(n); }
    const unsigned char* Data() const { return buffer_.get() + position_; }
    void Skip(size_t n) { position_ += n; }
    // Whether the last Have failed at the end of the file (not at an error).
    bool AtEnd() const { return reachedEnd_ && !std::ferror(file_); }

    static constexpr size_t kChunkSize = 64 * 1024;

private:
    bool Fill(size_t n) {
        size_t left = end_ - position_;
        std::memmove(buffer_.get(), buffer_.get() + position_, left);
        position_ = 0;
        end_ = left;
        while (end_ < n) {
            const size_t got = std::fread(buffer_.get() + end_, 1, kChunkSize - end_, file_);
            if (got == 0) {
                reachedEnd_ = true;
                return false;
            }
            end_ += got;
        }
        return true;
    }

    FILE* file_;
    std::unique_ptr<unsigned char[]> buffer_;
    size_t position_ = 0;
    size_t end_ = 0;
    bool reachedEnd_ = false;
};

namespace {

size_t LengthAt(const unsigned char* p) {
    return p[0] | (static_cast<size_t>(p[1]) << 8);
}

// What reading items came to.
enum class Outcome {
    kMember,     // one whole member of the top level (when asked for one)
    kEnd,        // an end tag at the top level
    kEndOfFile,  // the end of the file where an item could begin
    kDamaged,    // an item cut short, a text too long, or nesting too deep
};

// Reads items from the source, telling the sink each one, until the top level ends (or,
// with `one`, after one whole member of the top level).
//
// Sink: Element(key, value, depth), Begin(name, depth) -> false to stop (no room), End(depth).
template <class Source, class Sink>
Outcome ReadItems(Source& in, Sink& sink, bool one, int& endTag) {
    int depth = 0;
    for (;;) {
        // The end of the file closes every open level.
        if (!in.Have(1)) return in.AtEnd() ? Outcome::kEndOfFile : Outcome::kDamaged;
        const unsigned char tag = in.Data()[0];
        switch (tag) {
            case kTagEndOfList:
            case kTagEndOfFile:
                in.Skip(1);
                if (depth == 0) {
                    endTag = tag;
                    return Outcome::kEnd;
                }
                sink.End(--depth);
                if (one && depth == 0) return Outcome::kMember;
                break;
            case kTagSublist: {
                if (!in.Have(3)) {
                    TraceWrite("KeyDataList: stream ends inside a length");
                    return Outcome::kDamaged;
                }
                const size_t n = LengthAt(in.Data() + 1);
                if (n > BaseKeyDataElement::kMaxTextLength) {
                    TraceWrite("KeyDataList: text in stream longer than 1023 bytes");
                    return Outcome::kDamaged;
                }
                if (!in.Have(3 + n)) {
                    TraceWrite("KeyDataList: stream ends inside a text");
                    return Outcome::kDamaged;
                }
                if (depth + 1 > KeyDataList::kMaxDepth) {
                    TraceWrite("KeyDataList: sublists nested too deep");
                    return Outcome::kDamaged;
                }
                sink.Begin(TreeText(reinterpret_cast<const char*>(in.Data() + 3), n), depth);
                in.Skip(3 + n);
                ++depth;
                break;
            }
            case kTagElement: {
                if (!in.Have(3)) {
                    TraceWrite("KeyDataList: stream ends inside a length");
                    return Outcome::kDamaged;
                }
                const size_t n = LengthAt(in.Data() + 1);
                if (n > BaseKeyDataElement::kMaxTextLength) {
                    TraceWrite("KeyDataList: text in stream longer than 1023 bytes");
                    return Outcome::kDamaged;
                }
                if (!in.Have(5 + n)) {
                    TraceWrite(in.Have(3 + n) ? "KeyDataList: stream ends inside a length"
                                              : "KeyDataList: stream ends inside a text");
                    return Outcome::kDamaged;
                }
                const size_t m = LengthAt(in.Data() + 3 + n);
                if (m > BaseKeyDataElement::kMaxTextLength) {
                    TraceWrite("KeyDataList: text in stream longer than 1023 bytes");
                    return Outcome::kDamaged;
                }
                if (!in.Have(5 + n + m)) {
                    TraceWrite("KeyDataList: stream ends inside a text");
                    return Outcome::kDamaged;
                }
                const char* bytes = reinterpret_cast<const char*>(in.Data());
                sink.Element(TreeText(bytes + 3, n), TreeText(bytes + 5 + n, m), depth);
                in.Skip(5 + n + m);
                if (one && depth == 0) return Outcome::kMember;
                break;
            }
            default:
                // Unknown tag bytes are skipped.
                in.Skip(1);
                break;
        }
    }
}

}  // namespace

// Builds members in the reader's arena as the items come, linking each at once: a list is
// reachable by others only through its parent, which is linked last... the top-level list
// is held under its lock for the whole read.
class KeyDataTreeBuilder {
public:
    // Members come from the arena, or from the tree's pool when there is none.
    KeyDataTreeBuilder(KeyDataList& top, nodepool::Arena* arena, NodeIdRun& ids)
        : arena_(arena), ids_(ids) {
        open_[0] = &top;
    }

    void Element(TreeText key, TreeText value, int depth) {
        open_[depth]->LinkAtTail(KeyDataElement::Make(key, value, arena_, ids_.Take()));
    }
    void Begin(TreeText name, int depth) {
        KeyDataList* children;
        if (arena_) {
            void* block = arena_->Allocate(sizeof(KeyDataList));
            children = ::new (block) KeyDataList;
            children->SetListFlags(KeyDataList::kArenaList);
        } else {
            children = new KeyDataList;
        }
        open_[depth]->LinkAtTail(KeyDataSublist::Make(name, children, arena_, ids_.Take()));
        open_[depth + 1] = children;
    }
    void End(int) {}

private:
    nodepool::Arena* arena_;
    NodeIdRun& ids_;
    KeyDataList* open_[KeyDataList::kMaxDepth + 1];
};

namespace {

// Tells a visitor what a builder would have built.
class VisitingSink {
public:
    explicit VisitingSink(KeyDataVisitor& visitor) : visitor_(visitor) {}
    void Element(std::string_view key, std::string_view value, int depth) {
        visitor_.OnElement(key, value, depth);
    }
    void Begin(std::string_view name, int depth) { visitor_.OnSublistBegin(name, depth); }
    void End(int depth) { visitor_.OnSublistEnd(depth); }

private:
    KeyDataVisitor& visitor_;
};

}  // namespace

KeyDataStreamReader::KeyDataStreamReader(FILE* file) : source_(std::make_unique<Source>(file)) {}

KeyDataStreamReader::~KeyDataStreamReader() = default;

bool KeyDataStreamReader::ReadMember(KeyDataList& list) {
    if (endTag_ >= 0 || damaged_ || source_->AtEnd()) return false;
    platform::LockHolder hold(list.GetLock());
    LinkedListObject* before = list.GetTail();
    KeyDataTreeBuilder builder(list, &arena_, ids_);
    const Outcome outcome = ReadItems(*source_, builder, true, endTag_);
    if (outcome == Outcome::kMember) return true;
    if (outcome == Outcome::kEndOfFile) {
        // The file ended inside the member: what was read of it stands as read whole, as
        // the end of the file closes every open level.
        return list.GetTail() != before;
    }
    if (outcome == Outcome::kDamaged) {
        damaged_ = true;
        // A member cut short is not kept.
        if (list.GetTail() != before) list.DeleteNode(list.GetTail());
    }
    return false;
}

bool KeyDataStreamReader::ReadAll(KeyDataList& list) {
    if (endTag_ >= 0 || damaged_) return !damaged_;
    platform::LockHolder hold(list.GetLock());
    KeyDataTreeBuilder builder(list, &arena_, ids_);
    const Outcome outcome = ReadItems(*source_, builder, false, endTag_);
    damaged_ = outcome == Outcome::kDamaged;
    return !damaged_;
}

bool KeyDataStreamReader::Scan(KeyDataVisitor& visitor) {
    if (endTag_ >= 0 || damaged_) return !damaged_;
    VisitingSink sink(visitor);
    const Outcome outcome = ReadItems(*source_, sink, false, endTag_);
    damaged_ = outcome == Outcome::kDamaged;
    return !damaged_;
}

// ---------------------------------------------------------------------------------------
// Texts

double ParseKeyDataNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    // The digits as one integer, while it stays exact, and how many follow the point.
    uint64_t mantissa = 0;
    size_t fraction = 0;
    while (i < text.size() && IsDigit(text[i])) {
        if (digits < 19) mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - '0');
        ++i, ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            if (digits < 19) mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - '0');
            ++i, ++digits, ++fraction;
        }
    }
    if (digits == 0) return 0.0;
    const bool hasExponent = i < text.size() && (text[i] == 'e' || text[i] == 'E');
    if (!hasExponent && digits < 19 && mantissa <= (uint64_t(1) << 53) && fraction <= 22) {
        // Both the integer and the power of ten are exact doubles, so one division rounds
        // the decimal's value correctly: the same number the full conversion gives, as
        // for the "%3.6f" numbers the tree writes.
        static constexpr double kPowersOfTen[] = {
            1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const double value = static_cast<double>(mantissa) / kPowersOfTen[fraction];
        return text[start] == '-' ? -value : value;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) ++j;
            i = j;
        }
    }
    // Only the matched decimal text reaches the conversion: no hexadecimal, no
    // infinity or NaN spellings.
    std::string_view number = text.substr(start, i - start);
    const bool negative = number.front() == '-';
    if (number.front() == '+' || negative) number.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Past the double range the C conversion gives the signed infinity (or zero
        // below it).
        const std::string copy(number);
        value = strtod_l(copy.c_str(), nullptr, CLocale());
    } else if (error != std::errc() || end != number.data() + number.size()) {
        return 0.0;
    }
    return negative ? -value : value;
}

void AppendXmlText(std::string& out, std::string_view text, XmlInvalidByte invalid) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '"':
                    out += "&quot;";
                    break;
                case '\t':
                case '\n':
                case '\r':
                    AppendCharacterReference(out, c);
                    break;
                default:
                    // Other control characters have no form in XML and are left out.
                    if (c >= 0x20) out += static_cast<char>(c);
                    break;
            }
            ++i;
            continue;
        }
        uint32_t codePoint;
        const size_t length = DecodeUtf8(text.substr(i), codePoint);
        if (length) {
            AppendCharacterReference(out, codePoint);
            i += length;
        } else {
            // A byte outside valid UTF-8 stands for itself (Latin-1) or for U+FFFD.
            AppendCharacterReference(out, invalid == XmlInvalidByte::kReplacement ? 0xFFFD : c);
            ++i;
        }
    }
}
