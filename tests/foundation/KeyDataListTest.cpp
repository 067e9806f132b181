/*
 * Covers the key tree: its tagged binary stream, its XML text, number parsing, lookup by name, and
 * who owns a list that is added, taken or shared. The helpers at the top build expected streams by
 * hand and turn trees into short texts, so the writer and reader are each checked against
 * something other than one another. Later tests feed damaged and very large streams, and read a
 * stream member by member or through a visitor without building the tree.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/KeyDataList.h"

namespace {

using Bytes = std::string;

// The stream's pointer and size are settled only by a flush or close, so the file is closed before
// they are used. The buffer then belongs to the caller and is freed here.
Bytes WriteToBytes(const KeyDataList& list) {
    char* data = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&data, &size);
    EXPECT_TRUE(list.WriteBinary(file));
    std::fclose(file);
    Bytes bytes(data, size);
    std::free(data);
    return bytes;
}

// Returns the reader's own verdict. The list may hold members even when that is false, since what
// was read before the damage stays.
bool ReadFromBytes(const Bytes& bytes, KeyDataList& list) {
    FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    const bool complete = list.ReadBinary(file);
    std::fclose(file);
    return complete;
}

// "key=value" for elements, "name{...}" for sublists, in member order.
std::string Dump(const KeyDataList& list) {
    std::string out;
    for (auto* member = list.GetFirstMember(); member; member = member->GetNextMember()) {
        if (!out.empty()) out += ',';
        out += member->Name();
        if (member->IsElement()) {
            out += '=' + static_cast<KeyDataElement*>(member)->Value();
        } else {
            // Descends by recursion and follows GetChildren without a check, so each sublist
            // dumped must have a child list.
            out += '{' + Dump(*static_cast<KeyDataSublist*>(member)->GetChildren()) + '}';
        }
    }
    return out;
}

std::string Xml(const KeyDataList& list) {
    std::string out;
    list.WriteXML(out);
    return out;
}

// u16 little-endian length and the text.
Bytes SizedText(const std::string& text) {
    // The low byte comes first: 1023 is 0x03FF and gives FF 03. Lengths that a list would refuse
    // can be made too, up to 65535.
    return Bytes{static_cast<char>(text.size() & 0xFF), static_cast<char>(text.size() >> 8)} + text;
}
Bytes Element(const std::string& key, const std::string& value) {
    return Bytes(1, '\x01') + SizedText(key) + SizedText(value);
}
Bytes Open(const std::string& name) {
    // Built from a count and a character because a literal holding just a zero byte would give an
    // empty string.
    return Bytes(1, '\x00') + SizedText(name);
}
const Bytes kClose(1, '\x02');

// Bytes of a literal, zero bytes included.
template <size_t N>
Bytes Raw(const char (&literal)[N]) {
    // N counts the literal's terminator, which is no part of the stream.
    return Bytes(literal, N - 1);
}

}  // namespace

TEST(KeyDataList, BinaryFormIsTheTaggedStream) {
    KeyDataList list;
    list.AddString("a", "");
    KeyDataList* wall = list.AddSublist("Wall");
    wall->AddString("Len", "12");
    wall->AddSublist("Empty");
    // The top level has neither an opening nor an end tag; only sublists are bracketed. The
    // element "a" without a value is 01, 01 00, 'a', 00 00.
    EXPECT_EQ(WriteToBytes(list), Element("a", "") + Open("Wall") + Element("Len", "12") +
                                      Open("Empty") + kClose + kClose);
}

TEST(KeyDataList, OneLargeMemberIsWrittenWholeThroughTheWritersBuffer) {
    // A single member far larger than the writer's first buffer and its flush size, with
    // texts of every length up to the longest, written through each kind of writer.
    KeyDataList list;
    KeyDataList* object = list.AddSublist("Model");
    Bytes inner;
    for (int i = 0; i < 300; ++i) {
        const std::string key = "k" + std::to_string(i);
        // The lengths go up in sevens and wrap: i = 146 gives 1022 and i = 147 gives 5.
        const std::string value(static_cast<size_t>(i * 7 % 1024), static_cast<char>('a' + i % 26));
        object->AddString(key, value);
        inner += Element(key, value);
    }
    const Bytes expected = Open("Model") + inner + kClose;
    // Makes sure that the data really is larger than two blocks of 64 KB, without which the test
    // would prove little.
    ASSERT_GT(expected.size(), 2u * 64 * 1024);
    EXPECT_EQ(WriteToBytes(list), expected);

    char* data = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&data, &size);
    // A member writes itself exactly as the list does when it is the only one, because the list
    // adds no bytes of its own.
    EXPECT_TRUE(list.GetFirstMember()->WriteBinary(file));
    std::fclose(file);
    EXPECT_EQ(Bytes(data, size), expected);
    std::free(data);
}

TEST(KeyDataList, BinaryRoundTripKeepsEveryValueKindOrderCaseAndDuplicates) {
    KeyDataList list;
    list.AddString("Name", "Kitchen");
    list.AddString("name", "duplicate");
    list.AddString("Empty", "");
    // The length is given because of the zero byte inside: 4 + 1 + 4 + 1 + 4 + 1 makes 15. Without
    // it the text would end after "feed".
    list.AddString(std::string("Bytes"), std::string("line\nfeed\0zero\xE9", 15));
    list.AddDouble("Width", 12.5);
    list.AddDouble("Depth", -2);
    KeyDataList* outer = list.AddSublist("Outer");
    outer->AddString("Inner", "1");
    outer->AddSublist("Deeper")->AddDouble("Z", 0.25);
    outer->AddSublist("Outer");
    list.AddString("Last", "x");
    // Key and value both at the greatest length that a list takes.
    list.AddString(std::string(1023, 'k'), std::string(1023, 'v'));

    const Bytes bytes = WriteToBytes(list);
    KeyDataList back;
    EXPECT_TRUE(ReadFromBytes(bytes, back));
    EXPECT_EQ(Dump(back), Dump(list));
    // Compares bytes as well, since the dump would not show a difference in how the members are
    // encoded.
    EXPECT_EQ(WriteToBytes(back), bytes);
    EXPECT_EQ(back.GetSublist("outer")->GetSublist("DEEPER")->GetNumber("z"), 0.25);
    EXPECT_EQ(back.FindElement("bytes")->Value().size(), 15u);

    std::string xmlOriginal = Xml(list);
    EXPECT_EQ(Xml(back), xmlOriginal) << "the XML form of a re-read tree is the same";
}

TEST(KeyDataList, NumbersAreWrittenInFixedFormAndReadByTheDecimalGrammar) {
    struct Write {
        double value;
        const char* text;
    };
    // Six decimals are always written, so small values lose their digits but keep their sign:
    // -0.0000004 becomes "-0.000000".
    for (const Write& w :
         {Write{0.5, "0.500000"}, Write{-2, "-2.000000"}, Write{12.5, "12.500000"},
          Write{1e20, "100000000000000000000.000000"}, Write{-0.0000004, "-0.000000"}}) {
        KeyDataList list;
        ASSERT_TRUE(list.AddDouble("x", w.value));
        EXPECT_STREQ(list.GetString("x"), w.text);
    }

    struct Read {
        const char* text;
        double number;
        int integer;
        bool flag;
    };
    // The longest leading number counts and the rest is ignored: "2.5e" gives 2.5 because no
    // exponent follows. Words such as "inf" and "TRUE" give 0. Integers drop the fraction towards
    // zero, so -2.7 becomes -2, and are clamped to the range of int.
    const Read reads[] = {
        {"-2.700000", -2.7, -2, true},
        {"TRUE", 0.0, 0, false},
        {" \t+12abc", 12.0, 12, true},
        {"1e3", 1000.0, 1000, true},
        {"2.5e", 2.5, 2, true},
        {".5", 0.5, 0, true},
        {"-.", 0.0, 0, false},
        {"0x10", 0.0, 0, true},  // "0" then text: zero, yet no hexadecimal
        {"inf", 0.0, 0, false},
        {"nan", 0.0, 0, false},
        {"3e9", 3e9, INT_MAX, true},
        {"-3e9", -3e9, INT_MIN, true},
        {"1e999", HUGE_VAL, INT_MAX, true},
        {"-1e999", -HUGE_VAL, INT_MIN, true},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.text);
        KeyDataList list;
        list.AddString("v", r.text);
        // No row expects -1, so both variables must have been written.
        double number = -1;
        int integer = -1;
        bool flag = !r.flag;
        // True says that the element exists, not that its text is a number; "TRUE" yields true and
        // 0.
        EXPECT_TRUE(list.GetDouble("V", number));
        EXPECT_EQ(number, r.number);
        EXPECT_EQ(list.GetNumber("v"), r.number);
        EXPECT_TRUE(list.GetInt("v", integer));
        EXPECT_EQ(integer, r.integer);
        EXPECT_TRUE(list.GetBool("v", flag));
        // The flag follows the number and not the integer: ".5" is true though its integer is 0.
        EXPECT_EQ(flag, r.number != 0.0);
    }

    KeyDataList list;
    double number = 7;
    int integer = 7;
    bool flag = true;
    EXPECT_FALSE(list.GetDouble("missing", number));
    EXPECT_FALSE(list.GetInt("missing", integer));
    EXPECT_FALSE(list.GetBool("missing", flag));
    // A missing key leaves the caller's value alone, so a default can be set beforehand. GetNumber
    // has no such sign: it answers 0 for a missing key just as for a stored zero.
    EXPECT_EQ(number, 7);
    EXPECT_EQ(integer, 7);
    EXPECT_TRUE(flag);
    EXPECT_EQ(list.GetNumber("missing"), 0.0);
}

TEST(KeyDataList, SublistBuilderMakesTheTreeThatAddSublistMakes) {
    KeyDataList added;
    added.AddString("before", "1");
    KeyDataList* child = added.AddSublist("Position");
    child->AddDouble("X", 1.5);
    child->AddString("Name", "p");
    added.AddString("after", "2");

    KeyDataList built;
    built.AddString("before", "1");
    KeyDataSublistBuilder builder;
    EXPECT_TRUE(builder.AddDouble("X", 1.5));
    EXPECT_TRUE(builder.AddString("Name", "p"));
    // Refused texts are refused as the list refuses them.
    EXPECT_FALSE(builder.AddString("Long", std::string(1024, 'v')));
    EXPECT_FALSE(builder.AddString(static_cast<const char*>(nullptr), "v"));
    // The sublist takes its place in the order at this moment, not when the builder was made,
    // hence between "before" and "after".
    KeyDataList* attached = builder.AttachTo(built, "Position");
    built.AddString("after", "2");
    // The returned list is the very one inside the tree, so it can be filled further through this
    // pointer.
    EXPECT_EQ(attached, built.GetSublist("position"));
    EXPECT_EQ(WriteToBytes(built), WriteToBytes(added));
    EXPECT_EQ(Dump(built), "before=1,Position{X=1.500000,Name=p},after=2");

    // Once attached, the builder takes nothing more and cannot attach again.
    EXPECT_FALSE(builder.AddString("late", "x"));
    EXPECT_EQ(builder.AttachTo(built, "Again"), KeyDataList::SharedEmpty());
    EXPECT_EQ(built.GetCount(), 3u);
}

TEST(KeyDataList, SublistBuilderRefusedByItsParentLeavesTheParentAsItWas) {
    KeyDataList parent;
    const std::string longName(1024, 'n');
    // A null name, a name one byte too long, and a parent that refuses members. The answer is the
    // shared empty list each time, so the result must be compared with it to notice the failure.
    struct Case {
        KeyDataList* parent;
        KeyText name;
    } cases[] = {
        {&parent, KeyText(static_cast<const char*>(nullptr))},
        {&parent, KeyText(longName)},
        {KeyDataList::SharedEmpty(), KeyText("Position")},
    };
    for (const Case& c : cases) {
        KeyDataSublistBuilder builder;
        builder.AddDouble("X", 1);
        EXPECT_EQ(builder.AttachTo(*c.parent, c.name), KeyDataList::SharedEmpty());
    }
    EXPECT_TRUE(parent.IsEmpty());
    EXPECT_TRUE(KeyDataList::SharedEmpty()->IsEmpty());
    // A builder never attached frees what it made.
    KeyDataSublistBuilder unused;
    unused.AddString("k", "v");
}

TEST(KeyDataList, LookupFoldsCaseAndTakesTheFirstMemberOfAnyKind) {
    KeyDataList list;
    list.AddSublist("Wall")->AddString("Height", "96");
    list.AddString("wall", "element");
    list.AddString("Color", "red");
    list.AddString("COLOR", "blue");
    list.AddString("Zürich", "u");

    EXPECT_EQ(list.FindByName("WALL"), list.GetFirstMember());
    // The search stops at the first member of that name and then looks at its kind; it does not go
    // on to the later element "wall".
    EXPECT_EQ(list.FindElement("WALL"), nullptr) << "the first match is a sublist";
    EXPECT_EQ(list.GetString("wall"), nullptr);
    EXPECT_STREQ(list.GetSublist("wALL")->GetString("height"), "96");
    EXPECT_STREQ(list.GetString("color"), "red");
    EXPECT_EQ(list.GetSublist("color"), KeyDataList::SharedEmpty())
        << "the first match is an element";
    EXPECT_STREQ(list.GetString("Zürich"), "u");
    // In UTF-8 the two umlauts are different bytes outside ASCII, and these are compared as they
    // are.
    EXPECT_EQ(list.GetString("ZÜRICH"), nullptr) << "only ASCII letters fold";
    EXPECT_EQ(list.GetString("Colo"), nullptr);
    EXPECT_EQ(list.FindByName(static_cast<const char*>(nullptr)), nullptr);
}

// Looking many names up in one pass answers what looking each up alone does: the first
// member of the name whatever its kind, case folded, names whose keys collide told apart,
// a name asked twice, and more names than one pass's filter holds.
TEST(KeyDataList, NamesLookedUpTogetherFindWhatEachLookupFinds) {
    KeyDataList list;
    list.AddSublist("Wall")->AddString("Height", "96");
    list.AddString("wall", "element");
    list.AddString("Color", "red");
    list.AddString("COLOR", "blue");
    list.AddString("abcde", "1.5");  // same length, first, middle and last byte as the next
    list.AddString("aXcYe", "-2");
    list.AddString("Count", "3000000000");
    for (int i = 0; i < 70; ++i) list.AddDouble("k" + std::to_string(i), i);

    std::vector<std::string> asked = {"WALL", "color", "Color", "aXcYe", "abcde", "abcdE",
                                      "Colo", "", "count"};
    // Adds 24 names, from K69 down to K0 in steps of three, to the nine above, making 33. They are
    // asked in the reverse of the list's order.
    for (int i = 69; i >= 0; i -= 3) asked.push_back("K" + std::to_string(i));
    // The views point into the strings of asked, which must not grow or change from here on.
    std::vector<std::string_view> names(asked.begin(), asked.end());
    // Starts with a valid pointer in each place, so names that are not found, such as "Colo", must
    // be set to null and not just skipped.
    std::vector<BaseKeyDataElement*> found(names.size(), list.GetFirstMember());
    list.FindEach(names.data(), names.size(), found.data());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(found[i], list.FindByName(names[i])) << names[i];

    static constexpr std::string_view kKeys[] = {"wall", "Color", "aXcYe", "nothing", "Count"};
    // The names are looked up once here, and the getters then work by position. They keep the
    // rules of the list's own getters, including the first match of any kind.
    const KeyDataPicks picks(list, kKeys);
    EXPECT_EQ(picks.GetString(PickIndex(kKeys, "wall")), nullptr) << "the first match is a sublist";
    EXPECT_STREQ(picks.GetSublist(PickIndex(kKeys, "wall"))->GetString("height"), "96");
    EXPECT_STREQ(picks.GetString(PickIndex(kKeys, "Color")), "red");
    EXPECT_EQ(picks.GetSublist(PickIndex(kKeys, "Color")), KeyDataList::SharedEmpty());
    EXPECT_EQ(picks.GetNumber(PickIndex(kKeys, "aXcYe")), -2.0);
    double number = 7.0;
    bool flag = false;
    int count = 0;
    // "nothing" is among the keys but not in the list, so the getter returns false and leaves the
    // value alone.
    EXPECT_FALSE(picks.GetDouble(PickIndex(kKeys, "nothing"), number));
    EXPECT_EQ(number, 7.0);
    EXPECT_TRUE(picks.GetBool(PickIndex(kKeys, "aXcYe"), flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(picks.GetInt(PickIndex(kKeys, "Count"), count));
    EXPECT_EQ(count, INT_MAX) << "clamped as GetInt clamps";
}

TEST(KeyDataList, SharedEmptyListRefusesMembersAndSurvivesDelete) {
    KeyDataList list;
    KeyDataList* missing = list.GetSublist("nothing");
    // A failed lookup gives this one shared list instead of null, which lets callers chain calls.
    // All callers share it, so a member kept by it would appear in every failed lookup.
    ASSERT_EQ(missing, KeyDataList::SharedEmpty());
    LinkedListIterator it(missing);
    EXPECT_EQ(it.First(), nullptr);

    EXPECT_FALSE(missing->AddString("k", "v"));
    EXPECT_EQ(missing->AddSublist("s"), KeyDataList::SharedEmpty());
    missing->Add(new KeyDataElement("k", "v"));  // destroyed, not kept
    KeyDataList source;
    source.AddString("a", "b");
    missing->AppendCopiesOf(source);
    // The stream itself is sound, so the read reports success although nothing was kept.
    EXPECT_TRUE(ReadFromBytes(Element("k", "v"), *missing));
    EXPECT_EQ(missing->GetCount(), 0u);

    delete list.TakeSublist("nothing");  // a borrower's delete does nothing
    EXPECT_EQ(KeyDataList::SharedEmpty()->GetCount(), 0u);
    // The list must still answer after the delete above, as every later failed lookup returns it.
    EXPECT_FALSE(KeyDataList::SharedEmpty()->AddString("k", "v"));
}

TEST(KeyDataList, TakenSublistGoesToTheCallerAndLeavesAnEmptySublist) {
    KeyDataList list;
    list.AddSublist("Info")->AddString("k", "v");
    KeyDataList* taken = list.TakeSublist("INFO");
    ASSERT_NE(taken, KeyDataList::SharedEmpty());
    EXPECT_STREQ(taken->GetString("k"), "v");
    // Taking hands over ownership, so the caller deletes the list and the tree no longer refers to
    // it.
    delete taken;

    // The member stays in the tree without a child list, and a second take therefore gives the
    // shared empty list and not the deleted one.
    EXPECT_EQ(list.GetSublist("Info"), KeyDataList::SharedEmpty());
    EXPECT_EQ(list.TakeSublist("Info"), KeyDataList::SharedEmpty());
    // The emptied sublist is still written as an opening and an end tag, so it comes back as an
    // empty sublist when read.
    EXPECT_EQ(WriteToBytes(list), Open("Info") + kClose);
    EXPECT_EQ(Xml(list), "><Info ></Info>");
    KeyDataList copy;
    copy.AppendCopiesOf(list);
    EXPECT_EQ(Dump(copy), "Info{}");
    EXPECT_EQ(copy.GetSublist("Info")->AddString("new", "1"), true)
        << "a copy gets a child list of its own";
}

TEST(KeyDataList, TextsOver1023BytesAreRefusedWhenAdded) {
    const std::string longest(1023, 'x');
    const std::string tooLong(1024, 'x');
    KeyDataList list;
    EXPECT_TRUE(list.AddString(longest, longest));
    EXPECT_FALSE(list.AddString(tooLong, "v"));
    EXPECT_FALSE(list.AddString("k", tooLong));
    EXPECT_FALSE(list.AddString("k", static_cast<const char*>(nullptr)));
    EXPECT_EQ(list.AddSublist(tooLong), KeyDataList::SharedEmpty());
    // Members made outside the list bypass the checks of AddString and AddSublist, so Add has to
    // check the texts itself. The count below shows that it does.
    list.Add(new KeyDataElement("k", tooLong));
    list.Add(new KeyDataSublist(tooLong));
    list.Append(new HiddenQueueObject(1, 2));  // not a member kind of a tree
    EXPECT_EQ(list.GetCount(), 1u);
    // One tag, two bytes of length and 1023 of key, then the same for the value without a tag:
    // 2051 bytes.
    EXPECT_EQ(WriteToBytes(list).size(), 1 + 2 + 1023 + 2 + 1023u);
}

TEST(KeyDataList, GetStringCopyIsBoundedByTheCallersBuffer) {
    KeyDataList list;
    list.AddString("k", "abcdef");
    struct Case {
        size_t size;
        const char* copied;
    };
    // The size includes the terminator, so 4 keeps three letters and 6 loses the last. A cut copy
    // still returns true.
    for (const Case& c : {Case{1, ""}, Case{4, "abc"}, Case{6, "abcde"}, Case{7, "abcdef"}}) {
        // Larger than any size in the table, so the byte at index c.size can be read.
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_TRUE(list.GetStringCopy("K", buffer, c.size));
        EXPECT_STREQ(buffer, c.copied);
        EXPECT_EQ(buffer[c.size], '#') << "nothing written past the given size";
    }
    char buffer[8] = "keep";
    EXPECT_FALSE(list.GetStringCopy("missing", buffer, sizeof buffer));
    // With no room even for a terminator, or no buffer at all, the call fails and writes nothing.
    EXPECT_FALSE(list.GetStringCopy("k", buffer, 0));
    EXPECT_FALSE(list.GetStringCopy("k", nullptr, 8));
    EXPECT_STREQ(buffer, "keep");
}

TEST(KeyDataList, MalformedStreamsGiveACleanResult) {
    // 400000 bytes of nothing but opening tags, four bytes each, to show that the depth is limited
    // by the reader and not by the stack.
    const Bytes tooDeep = [] {
        Bytes b;
        for (int i = 0; i < 100000; ++i) b += Open("d");
        return b;
    }();
    // Exactly the greatest depth, with an element in the innermost list. No end tags follow, since
    // the end of the file closes what is open.
    const Bytes deepest = [] {
        Bytes b;
        for (int i = 0; i < KeyDataList::kMaxDepth; ++i) b += Open("d");
        return b + Element("k", "v");
    }();
    struct Case {
        const char* name;
        Bytes stream;
        bool complete;
        std::string tree;
    };
    // A stream may end between members, even inside open sublists, and counts as complete; ending
    // inside a member, or a text over 1023 bytes, makes it damaged. For example 00 04 is a length
    // of 1024. The split literal before "ab" keeps those letters from being read as part of the
    // hexadecimal escape.
    const Case cases[] = {
        {"empty stream", "", true, ""},
        {"end of file inside a sublist", Element("a", "1") + Open("S") + Element("b", "2"), true,
         "a=1,S{b=2}"},
        {"end tag 0x03 ends the sublist only",
         Open("S") + Element("b", "2") + Bytes(1, '\x03') + Element("c", "3"), true, "S{b=2},c=3"},
        {"end tag at the top level", Element("a", "1") + kClose + Element("b", "2"), true, "a=1"},
        {"unknown tags are skipped", Raw("\x07\xFF") + Element("a", "1"), true, "a=1"},
        {"stream ends inside a length", Element("a", "1") + Raw("\x01\x05"), false, "a=1"},
        {"length past the end",
         Element("a", "1") + Raw("\x01\x05\x00"
                                 "ab"),
         false, "a=1"},
        {"value cut short", Raw("\x01\x01\x00k\x09\x00val"), false, ""},
        {"text over 1023 bytes", Raw("\x01\x00\x04") + std::string(1024, 'k') + SizedText("v"), false,
         ""},
        {"too long inside a sublist", Open("S") + Element("a", "1") + Raw("\x00\xFF\xFF"), false,
         "S{a=1}"},
        {"line feeds and zero bytes are text",
         Element("a\nb", Bytes("\0\n", 2)) + Element("c", "d"), true,
         "a\nb=" + Bytes("\0\n", 2) + ",c=d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDataList list;
        EXPECT_EQ(ReadFromBytes(c.stream, list), c.complete);
        // Checked for damaged streams too: members read whole before the damage stay in the list,
        // but the broken one does not appear.
        EXPECT_EQ(Dump(list), c.tree);
    }

    KeyDataList deep;
    EXPECT_FALSE(ReadFromBytes(tooDeep, deep)) << "nesting without end";
    EXPECT_EQ(deep.GetCount(), 1u);
    KeyDataList deepestRead;
    EXPECT_TRUE(ReadFromBytes(deepest, deepestRead));
    KeyDataList* level = &deepestRead;
    // A missing level would give the shared empty list, so a loss shows up in the check below
    // instead of as a null pointer.
    for (int i = 0; i < KeyDataList::kMaxDepth; ++i) level = level->GetSublist("d");
    EXPECT_STREQ(level->GetString("k"), "v");
}

TEST(KeyDataList, LargeStreamReadsWholeAndStopsJustAfterItsEnd) {
    // Long texts make items straddle the reader's pieces; the file then goes on.
    KeyDataList written;
    for (int i = 0; i < 400; ++i) {
        KeyDataList* object = written.AddSublist(i % 2 ? "Group" : "Model");
        // Values run from 900 to 1022 bytes, just under the limit, so members do not line up with
        // any round block size.
        object->AddString("URL", std::string(900 + i % 123, static_cast<char>('a' + i % 26)));
        object->AddDouble("i", i);
        object->AddSublist("Position")->AddString("x", std::to_string(i));
    }
    const Bytes tree = WriteToBytes(written);
    ASSERT_GT(tree.size(), 3u * 64 * 1024);
    // The literal is split because the 'a' of "after" would otherwise join the escape as a
    // hexadecimal digit. In the second case the end tag is the last byte of the file.
    for (const Bytes& after : {Bytes("\x03" "after", 6), Bytes(1, '\x03')}) {
        SCOPED_TRACE(after.size());
        FILE* file = std::tmpfile();
        std::fwrite("head", 1, 4, file);
        std::fwrite(tree.data(), 1, tree.size(), file);
        std::fwrite(after.data(), 1, after.size(), file);
        // Reading starts where the file stands, not at its beginning, so the four bytes of "head"
        // must be passed over untouched.
        std::fseek(file, 4, SEEK_SET);
        const uint32_t before = LinkedListObject::GetNextNodeId();
        KeyDataList read;
        EXPECT_TRUE(read.ReadBinary(file));
        // 4 bytes of head, the tree and its end tag. A reader that fetches large pieces must move
        // the file back to this place, or whoever reads next would lose bytes.
        EXPECT_EQ(std::ftell(file), static_cast<long>(4 + tree.size() + 1));
        // A tree that ends where the file does has not yet met the end of the file.
        EXPECT_FALSE(std::feof(file));
        char rest[8] = {};
        // Expects the 5 bytes of "after" in the first case and none in the second.
        EXPECT_EQ(std::fread(rest, 1, sizeof rest, file), after.size() - 1);
        EXPECT_EQ(std::string(rest), after.substr(1));
        std::fclose(file);
        EXPECT_EQ(WriteToBytes(read), tree);

        // Every node read has an id of its own, above those made before; nodes made
        // afterwards come above them all.
        std::set<uint32_t> ids;
        // A std::function, because the lambda calls itself for each sublist.
        std::function<void(const KeyDataList&)> collect = [&](const KeyDataList& list) {
            for (auto* m = list.GetFirstMember(); m; m = m->GetNextMember()) {
                EXPECT_GT(m->GetID(), before);
                ids.insert(m->GetID());
                if (!m->IsElement()) collect(*static_cast<KeyDataSublist*>(m)->GetChildren());
            }
        };
        collect(read);
        // Each of the 400 objects makes five nodes: the sublist, URL, i, Position and x. Since a
        // set drops duplicates, 2000 entries mean 2000 different ids.
        EXPECT_EQ(ids.size(), 400u * 5);
        KeyDataElement later("k", "v");
        EXPECT_GT(later.GetID(), *ids.rbegin());
    }
}

TEST(KeyDataList, XmlFormListsElementsThenSublists) {
    KeyDataList list;
    KeyDataList* room = list.AddSublist("Room");
    room->AddString("a", "1");
    room->AddSublist("Door")->AddString("w", "30");
    room->AddString("b", "2");
    list.AddString("top", "t");
    // The order differs from the order of adding: "top" was added after Room but comes first, as
    // attributes must stand inside the opening tag. The root has no name, so its attributes end in
    // a bare ">".
    EXPECT_EQ(Xml(list), " top=\"t\" ><Room  a=\"1\"  b=\"2\" ><Door  w=\"30\" ></Door></Room>");
}

TEST(KeyDataList, XmlFormEscapesMarkupAndNonAsciiText) {
    struct Case {
        std::string value;
        const char* xml;
    };
    // Valid UTF-8 becomes one decimal reference: E2 82 AC is 0x20AC, so 8364. Bytes that form no
    // valid sequence are written one by one, E2 82 as 226 and 130. Tab and line feed are kept as
    // references, while the control byte 01 is dropped.
    const Case cases[] = {
        {"a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d'"},
        {"caf\xC3\xA9", "caf&#233;"},  // UTF-8
        {"caf\xE9", "caf&#233;"},      // a lone byte stands for itself
        {"\x80", "&#128;"},
        {"\xE2\x82\xAC\xF0\x9F\x8F\xA0", "&#8364;&#127968;"},
        {"\xE2\x82", "&#226;&#130;"},  // cut-off sequence
        {"\xC0\xAF", "&#192;&#175;"},  // overlong form
        {"tab\tline\nend\x01", "tab&#9;line&#10;end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        KeyDataList list;
        list.AddString("k&", c.value);
        EXPECT_EQ(Xml(list), std::string(" k&amp;=\"") + c.xml + "\" >");
    }
    KeyDataList list;
    list.AddSublist("a<b");
    EXPECT_EQ(Xml(list), "><a&lt;b ></a&lt;b>");
}

TEST(KeyDataList, AppendCopiesOfMakesDeepCopiesEvenOfItself) {
    KeyDataList source;
    source.AddString("a", "1");
    source.AddSublist("S")->AddSublist("T")->AddString("b", "2");
    KeyDataList copy;
    copy.AppendCopiesOf(source);
    EXPECT_EQ(Dump(copy), "a=1,S{T{b=2}}");
    source.GetSublist("S")->AddString("later", "x");
    EXPECT_EQ(Dump(copy), "a=1,S{T{b=2}}") << "the copy shares nothing";

    // Only the members present at the start are copied; following the growing list would never
    // end.
    copy.AppendCopiesOf(copy);
    EXPECT_EQ(Dump(copy), "a=1,S{T{b=2}},a=1,S{T{b=2}}");
}

namespace {

// What a reader's visitor is told, as "key=value@depth", "<name@depth" and ">depth".
class RecordingVisitor : public KeyDataVisitor {
public:
    // The views are copied into the text at once, so nothing depends on how long the reader keeps
    // them valid.
    void OnElement(std::string_view key, std::string_view value, int depth) override {
        Add(std::string(key) + "=" + std::string(value) + "@" + std::to_string(depth));
    }
    void OnSublistBegin(std::string_view name, int depth) override {
        Add("<" + std::string(name) + "@" + std::to_string(depth));
    }
    void OnSublistEnd(int depth) override { Add(">" + std::to_string(depth)); }

    std::string seen;

private:
    void Add(const std::string& item) { seen += (seen.empty() ? "" : " ") + item; }
};

// The caller closes the file, which also removes it.
FILE* FileOf(const Bytes& bytes) {
    FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    return file;
}

}  // namespace

TEST(KeyDataList, StreamReaderTakesOneMemberAtATimeOrLooksTheStreamThrough) {
    KeyDataList written;
    written.AddString("a", "1");
    KeyDataList* s = written.AddSublist("S");
    s->AddString("b", "2");
    s->AddSublist("T")->AddString("c", "3");
    written.AddString("d", "4");
    const Bytes tree = WriteToBytes(written);
    FILE* file = FileOf(tree + "\x03" "rest");

    std::vector<std::string> members;
    KeyDataList* kept = nullptr;
    {
        // The block ends the reader before the file position is checked, so the check holds for
        // code that goes on reading the file afterwards.
        KeyDataStreamReader reader(file);
        // ReadMember adds to the list it is given, so the list is emptied after each turn;
        // otherwise each dump would repeat the earlier members.
        for (KeyDataList one; reader.ReadMember(one); one.DeleteAll()) {
            members.push_back(Dump(one));
            // A sublist taken from what the reader made outlives the reader.
            if (!kept && one.GetFirstMember()->Name() == "S") kept = one.TakeSublist("S");
        }
        EXPECT_EQ(reader.EndTag(), 0x03);
        EXPECT_FALSE(reader.Damaged());
    }
    EXPECT_EQ(members, (std::vector<std::string>{"a=1", "S{b=2,T{c=3}}", "d=4"}));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Dump(*kept), "b=2,T{c=3}");
    delete kept;
    EXPECT_EQ(std::ftell(file), static_cast<long>(tree.size() + 1)) << "just after the end tag";

    std::rewind(file);
    RecordingVisitor visitor;
    {
        KeyDataStreamReader reader(file);
        EXPECT_TRUE(reader.Scan(visitor));
        EXPECT_EQ(reader.EndTag(), 0x03);
    }
    // A sublist is announced with the depth it stands at and closed with the same number, while
    // its members are one deeper: T is at 1, c at 2, then T closes with 1 and S with 0.
    EXPECT_EQ(visitor.seen, "a=1@0 <S@0 b=2@1 <T@1 c=3@2 >1 >0 d=4@0");
    std::fclose(file);

    // A member cut short is not handed out, and the reader stops there.
    file = FileOf(Element("a", "1") + Open("S") + Element("b", "2") + Raw("\x01\x05"));
    {
        KeyDataStreamReader reader(file);
        KeyDataList read;
        EXPECT_TRUE(reader.ReadMember(read));
        // S is withheld although its element b was whole, because the member as a whole is cut.
        // ReadBinary differs here: it keeps the part of a sublist that it has read.
        EXPECT_FALSE(reader.ReadMember(read));
        EXPECT_TRUE(reader.Damaged());
        EXPECT_EQ(Dump(read), "a=1");
    }
    // The first reader has moved the file on, and a new reader starts from wherever the file
    // stands.
    std::rewind(file);
    {
        KeyDataStreamReader reader(file);
        RecordingVisitor cut;
        EXPECT_FALSE(reader.Scan(cut));
        // No end tag was met before the damage, which is told apart from a real tag by -1.
        EXPECT_EQ(reader.EndTag(), -1);
    }
    std::fclose(file);
}
