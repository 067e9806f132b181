/*
 * Exercises the component layer: GUID text, the class registry, BSTR conversion, variants and the
 * lookup of dispatch names. TestCounter counts its living instances in liveCounters, which lets
 * the registry and variant tests see whether references were given back. CreateInstance reaches
 * MakeCounter through the factory registered for kTestClass. The count and the registration
 * outlast a single test, so a test that uses them has to bring them back to where they started.
 */
#include <gtest/gtest.h>

#include "platform/Automation.h"
#include "platform/Component.h"

using namespace platform;

namespace {

// Serves both as the registry key and as the expected result of the GUID tests. The last two
// groups of the text fill the byte array in order: "0123" gives 0x01, 0x23.
constexpr Guid kTestClass = {
    0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

class ITestCounter : public IUnknown {
public:
    static constexpr Guid kIid = {0x0C0FFEE0, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    virtual int Next() = 0;
};

int liveCounters = 0;

class TestCounter final : public ITestCounter {
public:
    TestCounter() { ++liveCounters; }
    ~TestCounter() override { --liveCounters; }
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IUnknown::kIid || iid == ITestCounter::kIid) {
            AddRef();
            *out = static_cast<ITestCounter*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return refs_.Increment(); }
    uint32_t Release() override {
        const uint32_t left = refs_.Decrement();
        if (left == 0) delete this;
        return left;
    }
    int Next() override { return ++value_; }

private:
    RefCount refs_;
    int value_ = 0;
};

// The new object starts with one reference, a successful query adds the caller's, and Release
// drops the first. If the query fails, that Release takes the count to zero and deletes the
// object, so nothing is left behind.
HRESULT MakeCounter(const Guid& iid, void** out) {
    auto* counter = new TestCounter;
    const HRESULT hr = counter->QueryInterface(iid, out);
    counter->Release();
    return hr;
}

}  // namespace

TEST(GuidTest, ParsesAndFormatsTheBracedForm) {
    Guid g;
    // The mixed case shows that parsing accepts both, while FormatGuid writes capitals and braces.
    // The braces may also be missing from the input, as the second parse shows.
    ASSERT_TRUE(ParseGuid("{12345678-9abc-DEF0-0123-456789ABCDEF}", &g));
    EXPECT_EQ(g, kTestClass);
    EXPECT_EQ(FormatGuid(g), "{12345678-9ABC-DEF0-0123-456789ABCDEF}");
    ASSERT_TRUE(ParseGuid("12345678-9ABC-DEF0-0123-456789ABCDEF", &g));
    EXPECT_EQ(g, kTestClass);
}

TEST(GuidTest, RefusesMalformedTextAndLeavesTheOutputAlone) {
    const char* bad[] = {
        nullptr,
        "",
        "{12345678-9ABC-DEF0-0123-456789ABCDEF",   // no closing brace
        "{12345678-9ABC-DEF0-0123-456789ABCDEG}",  // not a hex digit
        "{12345678_9ABC-DEF0-0123-456789ABCDEF}",  // wrong separator
        "{12345678-9ABC-DEF0-0123-456789ABCDEF0}",
        "12345678-9ABC-DEF0-0123-456789ABCDE",
    };
    for (const char* text : bad) {
        // Starts from a known value so that even a partly written result would show.
        Guid g = kTestClass;
        EXPECT_FALSE(ParseGuid(text, &g)) << (text ? text : "null");
        EXPECT_EQ(g, kTestClass);
    }
}

TEST(ClassRegistryTest, CreatesRegisteredClassesAndRefusesUnknownOnes) {
    void* raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateInstance(kTestClass, ITestCounter::kIid, &raw), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(CreateInstance(kTestClass, ITestCounter::kIid, nullptr), E_POINTER);

    {
        // The inner scope drops the test's own reference to the factory, so the creations that
        // follow depend on the one the registry holds.
        RefPtr<IClassFactory> factory = MakeClassFactory(MakeCounter);
        ASSERT_EQ(RegisterClassFactory(kTestClass, factory.Get()), S_OK);
        EXPECT_EQ(RegisterClassFactory(kTestClass, factory.Get()), E_FAIL);
        EXPECT_EQ(RegisterClassFactory(kTestClass, nullptr), E_INVALIDARG);
    }

    {
        RefPtr<ITestCounter> a, b;
        ASSERT_EQ(CreateInstance(kTestClass, &a), S_OK);
        ASSERT_EQ(CreateInstance(kTestClass, &b), S_OK);
        EXPECT_NE(a.Get(), b.Get());
        EXPECT_EQ(a->Next(), 1);
        EXPECT_EQ(a->Next(), 2);
        EXPECT_EQ(b->Next(), 1);
        EXPECT_EQ(liveCounters, 2);

        // The copy shares the instance instead of making another: after a.Reset() two counters
        // still live, and Next goes on from 2 to 3.
        RefPtr<ITestCounter> copy = a;
        a.Reset();
        EXPECT_EQ(liveCounters, 2);
        EXPECT_EQ(copy->Next(), 3);
    }
    EXPECT_EQ(liveCounters, 0);

    // An interface the class does not offer: the instance goes, the answer is null.
    raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateInstance(kTestClass, IClassFactory::kIid, &raw), E_NOINTERFACE);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(liveCounters, 0);

    EXPECT_EQ(RevokeClassFactory(kTestClass), S_OK);
    // With nothing left to revoke the answer is S_FALSE, which is still a success code, not an
    // error.
    EXPECT_EQ(RevokeClassFactory(kTestClass), S_FALSE);
    EXPECT_EQ(CreateInstance(kTestClass, ITestCounter::kIid, &raw), CLASS_E_CLASSNOTAVAILABLE);
}

TEST(BstrTest, KeepsLengthAndConvertsUtf8BothWays) {
    EXPECT_EQ(BstrFromUtf8(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(BstrLength(nullptr), 0u);
    EXPECT_EQ(Utf8FromBstr(nullptr), "");

    // ASCII, a two-byte, a three-byte and a four-byte (surrogate pair) character.
    const std::string text = "Plan \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\xA0";
    ScopedBstr b(text.c_str());
    ASSERT_NE(b.Get(), nullptr);
    // The length counts UTF-16 units: "Plan " is 5, the next two characters with a space after
    // each make 4, and the last is a surrogate pair of 2, so 11. The pair therefore starts at
    // index 9 and the closing zero is at 11.
    EXPECT_EQ(BstrLength(b.Get()), 11u);
    EXPECT_EQ(b.Get()[5], u'\u00E9');
    EXPECT_EQ(b.Get()[9], 0xD83C);
    EXPECT_EQ(b.Get()[11], 0);
    EXPECT_EQ(b.Utf8(), text);

    // Zeros inside keep the length; malformed bytes and lone surrogates are replaced.
    const char16_t withZero[] = {u'a', 0, u'b'};
    ScopedBstr z(AllocBstrLength(withZero, 3));
    EXPECT_EQ(BstrLength(z.Get()), 3u);
    // A lead byte with nothing after it becomes one replacement character. In the next case 0x80
    // may not follow 0xE0, and each of the three bytes is replaced separately.
    EXPECT_EQ(ScopedBstr("a\xC3").Utf8(), "a\xEF\xBF\xBD");
    EXPECT_EQ(ScopedBstr("\xE0\x80\xAF").Utf8(), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    const char16_t lone[] = {0xD800, u'x'};
    ScopedBstr s(AllocBstrLength(lone, 2));
    EXPECT_EQ(s.Utf8(), "\xEF\xBF\xBDx");
}

TEST(VariantTest, CopiesOwnTheirTextAndReferences) {
    VARIANT text, copy;
    SetVariantUtf8(&text, "Domain");
    ASSERT_EQ(CopyVariant(&copy, &text), S_OK);
    EXPECT_EQ(copy.type, VariantType::Bstr);
    // Different pointers show that the text itself was copied, so clearing the source leaves the
    // copy readable.
    EXPECT_NE(copy.bstrValue, text.bstrValue);
    ClearVariant(&text);
    EXPECT_EQ(text.type, VariantType::Empty);
    EXPECT_EQ(Utf8FromBstr(copy.bstrValue), "Domain");

    auto* counter = new TestCounter;
    VARIANT object;
    object.type = VariantType::Unknown;
    object.unknownValue = counter;                 // the variant takes the creation reference
    ASSERT_EQ(CopyVariant(&copy, &object), S_OK);  // frees the copied text first
    ClearVariant(&object);
    // The copy added its own reference, so the counter outlives the first variant and goes only
    // when the second is cleared.
    EXPECT_EQ(liveCounters, 1);
    ClearVariant(&copy);
    EXPECT_EQ(liveCounters, 0);

    SetVariantDouble(&copy, 2.5);
    VARIANT number;
    ASSERT_EQ(CopyVariant(&number, &copy), S_OK);
    EXPECT_EQ(number.type, VariantType::Double);
    EXPECT_EQ(number.doubleValue, 2.5);
}

TEST(DispatchNamesTest, FindsTheMemberWithoutRegardToCase) {
    const DispatchName table[] = {{"GoThere", 1}, {"Value", 2}};
    const char16_t* one[] = {u"value"};
    DISPID id = 0;
    EXPECT_EQ(LookUpDispatchNames(table, 2, one, 1, &id), S_OK);
    EXPECT_EQ(id, 2);

    // A known member with a named parameter: the parameter is not known.
    const char16_t* two[] = {u"GOTHERE", u"where"};
    DISPID ids[2] = {0, 0};
    EXPECT_EQ(LookUpDispatchNames(table, 2, two, 2, ids), DISP_E_UNKNOWNNAME);
    // The lookup fails as a whole, yet the member's id is still filled in and only the unknown
    // parameter is marked.
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);

    // Only a whole name matches: neither the beginning of a known name, nor a longer one, nor an
    // empty one is found.
    for (const char16_t* name : {u"Go", u"GoThereNow", u""}) {
        const char16_t* names[] = {name};
        EXPECT_EQ(LookUpDispatchNames(table, 2, names, 1, &id), DISP_E_UNKNOWNNAME);
        EXPECT_EQ(id, DISPID_UNKNOWN);
    }
}
