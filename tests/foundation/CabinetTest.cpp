/*
 * Checks that cabinets are written, listed and extracted correctly, that damaged, oversized or
 * badly named ones are refused, and that a failure leaves no files behind. The fixture gives each
 * of its tests a fresh folder with `in` for sources and `out` for extraction, while the cabinets
 * themselves lie beside these two. Cabinets come from four places: the program's own writers, the
 * platform layer when odd member names are wanted, the external tool gcab, and a byte-by-byte
 * builder for variants of the format. The results are judged by reading the extracted files back
 * and, in two tests, by comparing with cabextract, so both tools must be installed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "foundation/Cabinet.h"
#include "foundation/Trace.h"
#include "platform/CabinetArchive.h"

namespace fs = std::filesystem;

namespace {


// Cabinets written byte by byte, as other tools make them: one folder holding one member
// whose bytes are the blocks' contents in order.
struct CraftedBlock {
    std::string packed;  // the block's data as stored
    // The number of bytes the block gives once unpacked. It goes into the block's header, and the
    // sum over the blocks becomes the member's size; for a stored block it equals the packed size.
    size_t unpacked;
};

// Appends the low 16 bits, low byte first, whatever the machine's byte order: 0x5821 becomes the
// bytes 21 58. Higher bits are dropped, which Put32 relies on no further than its own masking.
void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The format's checksum: little-endian words XORed, the 1 to 3 bytes left taken most
// significant first.
uint32_t CabChecksum(const std::string& bytes, uint32_t sum) {
    size_t i = 0;
    // Takes whole words only: of 10 bytes, the words at 0 and 4 go in here and 2 bytes are left
    // for the tail. The top byte is widened to unsigned before its shift, so that it cannot run
    // into the sign bit of an int.
    for (; i + 4 <= bytes.size(); i += 4)
        sum ^= static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8 |
               static_cast<uint8_t>(bytes[i + 2]) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 3])) << 24;
    // The bytes left over are packed the other way round from a whole word: 01 02 03 gives
    // 0x010203. With no bytes left the tail is 0 and changes nothing.
    uint32_t tail = 0;
    for (; i < bytes.size(); ++i) tail = (tail << 8) | static_cast<uint8_t>(bytes[i]);
    // The incoming `sum` is carried into the result, so one call can continue another over a
    // second run of bytes.
    return sum ^ tail;
}

// What the builder writes as each block's checksum: the computed one, zero, which readers take as
// "no checksum given", or the computed one with a single bit flipped.
enum class Sums { kRight, kZero, kWrong };

// Lays out header, folder entry, member entry and data blocks in that order. The data is built
// first, because the header in front of it already states the size of the whole cabinet and the
// entries state the offsets and the member's size.
std::string CraftCabinet(const std::string& name, uint16_t compression,
                         const std::vector<CraftedBlock>& blocks, bool reserve, Sums sums) {
    // The three reserved areas have different lengths, so a reader that mixes them up lands on the
    // wrong byte.
    const size_t headerReserve = reserve ? 4 : 0, folderReserve = reserve ? 2 : 0,
                 blockReserve = reserve ? 3 : 0;
    // The fixed header is 36 bytes. With reserved areas, 4 more bytes give their lengths (2 + 1 +
    // 1) and the header's own area follows: 36 + 4 + 4 = 44.
    const size_t header = 36 + (reserve ? 4 + headerReserve : 0);
    // A folder entry is 8 bytes plus its reserved area, so the member entry starts at 44 without
    // reserved areas and at 44 + 8 + 2 = 54 with them.
    const size_t membersAt = header + 8 + folderReserve;
    // A member entry is 16 fixed bytes, the name and its terminating zero. For "member.txt"
    // without reserved areas the data starts at 44 + 16 + 10 + 1 = 71.
    const size_t dataAt = membersAt + 16 + name.size() + 1;
    size_t memberSize = 0;
    std::string data;
    for (const CraftedBlock& b : blocks) {
        // The two size fields are kept as a string of their own because the same bytes go into the
        // checksum and into the block's header.
        std::string sizes;
        Put16(sizes, static_cast<uint32_t>(b.packed.size()));
        Put16(sizes, static_cast<uint32_t>(b.unpacked));
        // The packed data is summed first and that result seeds the sum over the size fields. The
        // reserved bytes of the block take no part.
        uint32_t sum = CabChecksum(sizes, CabChecksum(b.packed, 0));
        if (sums == Sums::kZero) sum = 0;
        // One flipped bit is enough: the data stays intact, so a refusal can only come from the
        // checksum.
        if (sums == Sums::kWrong) sum ^= 0x100;
        Put32(data, sum);
        // The order is fixed by the format: checksum, sizes, reserved area, packed data.
        data += sizes + std::string(blockReserve, 'r') + b.packed;
        memberSize += b.unpacked;
    }
    std::string cab = "MSCF";
    Put32(cab, 0);
    Put32(cab, static_cast<uint32_t>(dataAt + data.size()));
    Put32(cab, 0);
    Put32(cab, static_cast<uint32_t>(membersAt));
    Put32(cab, 0);
    cab += "\x03\x01";
    Put16(cab, 1);                  // folders
    Put16(cab, 1);                  // members
    Put16(cab, reserve ? 4 : 0);    // flags: reserved areas present
    Put16(cab, 77);                 // set id
    Put16(cab, 0);
    if (reserve) {
        Put16(cab, static_cast<uint32_t>(headerReserve));
        cab += static_cast<char>(folderReserve);
        cab += static_cast<char>(blockReserve);
        cab += std::string(headerReserve, 'h');
    }
    // The folder entry: where its first data block lies, counted from the start of the cabinet,
    // how many blocks follow and how they are packed.
    Put32(cab, static_cast<uint32_t>(dataAt));
    Put16(cab, static_cast<uint32_t>(blocks.size()));
    Put16(cab, compression);
    cab += std::string(folderReserve, 'f');
    Put32(cab, static_cast<uint32_t>(memberSize));
    Put32(cab, 0);       // offset in the folder
    Put16(cab, 0);       // folder
    // A DOS date holds the years since 1980 from bit 9, the month from bit 5 and the day below:
    // 0x5821 is 44, 1 and 1. In the time below, the hour starts at bit 11, so 0x6000 is 12.
    Put16(cab, 0x5821);  // 1 January 2024
    Put16(cab, 0x6000);  // 12:00
    Put16(cab, 0x20);
    // The zero is added as a character; as a string literal "\0" it would count as empty and the
    // name would lack its end.
    cab += name + '\0';
    return cab + data;
}

// MSZIP blocks of `parts`, each a deflate stream that may refer back into the part
// before, as the format allows.
std::vector<CraftedBlock> MszipBlocks(const std::vector<std::string>& parts) {
    std::vector<CraftedBlock> blocks;
    for (size_t i = 0; i < parts.size(); ++i) {
        z_stream z{};
        // Negative window bits ask zlib for a raw deflate stream without its header and trailer,
        // with the 32 KB window that MSZIP uses.
        EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        // Each block is a finished stream of its own, but starts with the previous part as its
        // dictionary. A reader must therefore keep the previous block's output and offer it when
        // it inflates the next one.
        if (i > 0) {
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(parts[i - 1].data()),
                                 static_cast<uInt>(parts[i - 1].size()));
        }
        // Room for the worst case plus the two signature bytes, so a single deflate call with
        // Z_FINISH can complete the stream; the surplus is cut off afterwards.
        std::string out(2 + deflateBound(&z, parts[i].size()), '\0');
        // Every MSZIP block begins with the signature "CK", which counts as part of its packed
        // size.
        out[0] = 'C';
        out[1] = 'K';
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(parts[i].data()));
        z.avail_in = static_cast<uInt>(parts[i].size());
        z.next_out = reinterpret_cast<Bytef*>(out.data() + 2);
        z.avail_out = static_cast<uInt>(out.size() - 2);
        EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        out.resize(2 + z.total_out);
        deflateEnd(&z);
        blocks.push_back({out, parts[i].size()});
    }
    return blocks;
}

// Sets up and removes the working folder for each test and offers small helpers for writing,
// reading and dating files in it.
class CabinetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the string must be writable and holds the real
        // folder name afterwards. A failure returns before `root_` is set.
        std::string pattern = (fs::temp_directory_path() / "cabtest-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "in");
        fs::create_directories(root_ / "out");
        SetTraceWriteFile(stderr);
    }
    void TearDown() override {
        SetTraceWriteFile(nullptr);
        // Read-only members are removable: their folder stays writable.
        std::error_code ec;
        // The error code overload keeps a failed removal from throwing out of the teardown.
        fs::remove_all(root_, ec);
    }

    std::string Path(const std::string& relative) const { return (root_ / relative).string(); }

    // Replaces what the file held before. The stream is a temporary that closes at the end of its
    // statement, so the bytes are on file before the path is returned.
    std::string Write(const std::string& relative, const std::string& bytes) const {
        const std::string path = Path(relative);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Gives an empty string for a file that cannot be opened, so a missing file shows up as a
    // difference from any expected content.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The same seed gives the same bytes on every run. They hardly compress, so a cabinet made
    // from them stays about as large as its input.
    static std::string Noise(size_t size, unsigned seed) {
        std::mt19937 gen(seed);
        std::string s(size, '\0');
        for (char& c : s) c = static_cast<char>(gen());
        return s;
    }

    static void SetTime(const std::string& path, time_t when) {
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    static time_t ModificationTime(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        return st.st_mtime;
    }

    // The order of a directory listing is not defined; the tests compare it with at most one name,
    // and a test expecting more would have to sort it first.
    std::vector<std::string> OutFolderNames() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root_ / "out"))
            names.push_back(e.path().filename().string());
        return names;
    }

    // A cabinet whose members carry the given names (written through the platform layer,
    // which stores any name it is given).
    std::string CabinetNamed(const std::vector<std::string>& names) {
        // All the members share this one 7-byte source and differ only in their stored names, so a
        // cabinet of n names unpacks to 7 × n bytes.
        const std::string body = Write("in/body.txt", "payload");
        std::vector<platform::CabinetSource> members;
        for (const std::string& n : names) members.push_back({body, n, {}, 0});
        const std::string cab = Path("named.cab");
        std::string error;
        EXPECT_TRUE(platform::WriteCabinet(cab, {members}, 1, &error)) << error;
        return cab;
    }

    fs::path root_;
};

TEST_F(CabinetTest, RoundTripKeepsMembersFoldersTimesAndReadOnly) {
    const std::string text(5000, 'k');
    const std::string noise = Noise(70000, 7);  // spans several compressed blocks
    const std::string a = Write("in/plan.txt", text);
    const std::string b = Write("in/noise.bin", noise);
    const std::string c = Write("in/locked.txt", "read only");
    SetTime(a, 1700000000);  // even seconds survive the two-second steps
    SetTime(b, 1600000002);
    SetTime(c, 1500000004);
    ASSERT_EQ(chmod(c.c_str(), 0444), 0);

    // The "+" is no file but starts a new folder in the cabinet, and it counts among the 4
    // arguments. That is why locked.txt is expected in folder 1 and the two before it in folder 0.
    const char* files[] = {a.c_str(), b.c_str(), "+", c.c_str()};
    const std::string cab = Path("round.kvp");
    ASSERT_TRUE(CreateCabinet(4, files, cab.c_str()));

    std::vector<platform::CabinetEntry> entries;
    ASSERT_TRUE(platform::ListCabinet(cab, &entries));
    ASSERT_EQ(entries.size(), 3u);
    const struct {
        const char* name;
        int folder;
        time_t time;
        bool readOnly;
    } expected[] = {{"plan.txt", 0, 1700000000, false},
                    {"noise.bin", 0, 1600000002, false},
                    {"locked.txt", 1, 1500000004, true}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].folder, expected[i].folder);
        const platform::DosDateTime local = platform::DosDateTimeFromTime(expected[i].time);
        EXPECT_EQ(entries[i].time.date, local.date);
        EXPECT_EQ(entries[i].time.time, local.time);
        EXPECT_EQ((entries[i].attributes & platform::kCabinetReadOnly) != 0, expected[i].readOnly);
        EXPECT_NE(entries[i].attributes & platform::kCabinetArchive, 0);
    }

    const std::string out = Path("out");  // no trailing slash: one is supplied
    char last[kCabinetPathSize] = "unchanged";
    ASSERT_TRUE(DecompressCabinet(cab.c_str(), out.c_str(), last));
    // The buffer receives the full path of the last member written, with the missing slash put in.
    EXPECT_EQ(std::string(last), out + "/locked.txt");
    EXPECT_EQ(Read(out + "/plan.txt"), text);
    EXPECT_EQ(Read(out + "/noise.bin"), noise);
    EXPECT_EQ(Read(out + "/locked.txt"), "read only");
    EXPECT_EQ(ModificationTime(out + "/plan.txt"), 1700000000);
    EXPECT_EQ(ModificationTime(out + "/locked.txt"), 1500000004);
    EXPECT_EQ(access((out + "/plan.txt").c_str(), W_OK), 0);
    // The mode bits are read here instead of asking access(), which grants root write access even
    // to a read-only file.
    struct stat st {};
    ASSERT_EQ(stat((out + "/locked.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IWUSR, 0u);

    // A second extraction replaces the files, the read-only one included.
    ASSERT_TRUE(DecompressCabinet(cab.c_str(), (out + "/").c_str(), last));
    EXPECT_EQ(Read(out + "/locked.txt"), "read only");

    // A buffer too small for the path refuses before writing.
    char tiny[8];
    EXPECT_FALSE(DecompressCabinet(cab.c_str(), out.c_str(), tiny, sizeof tiny));
}

TEST_F(CabinetTest, ExternalToolsAgreeWithOurCabinets) {
    const std::string a = Write("in/alpha.txt", std::string(3000, 'a') + "end");
    const std::string b = Write("in/beta.bin", Noise(40000, 3));
    const char* files[] = {a.c_str(), "+", b.c_str()};
    const std::string ours = Path("ours.cab");
    ASSERT_TRUE(CreateCabinet(3, files, ours.c_str()));
    // cabextract unpacks and checks the cabinet without writing files. The quotes keep the shell
    // from splitting the path.
    EXPECT_EQ(std::system(("cabextract -q -t '" + ours + "' >/dev/null").c_str()), 0);
    const std::string listing = Path("listing.txt");
    ASSERT_EQ(std::system(("cabextract -l '" + ours + "' >'" + listing + "'").c_str()), 0);
    const std::string listed = Read(listing);
    EXPECT_NE(listed.find("alpha.txt"), std::string::npos) << listed;
    EXPECT_NE(listed.find("beta.bin"), std::string::npos) << listed;

    // A cabinet made by the other tool, with MSZIP, extracts here.
    const std::string theirs = Path("theirs.cab");
    // gcab runs inside the source folder, so that the stored names are bare file names; names with
    // a folder in them would be refused on extraction.
    ASSERT_EQ(
        std::system(
            ("cd '" + Path("in") + "' && gcab -c -z '" + theirs + "' alpha.txt beta.bin").c_str()),
        0);
    char last[kCabinetPathSize];
    ASSERT_TRUE(DecompressCabinet(theirs.c_str(), Path("out/").c_str(), last));
    EXPECT_EQ(Read(Path("out/alpha.txt")), Read(a));
    EXPECT_EQ(Read(Path("out/beta.bin")), Read(b));
}

// A cabinet written as a stream in uneven pieces is the cabinet of a file holding the
// same bytes (but for the member's time), over several batches of blocks; its one member
// reads back into memory, while a cabinet of two members or a damaged one is left to
// extraction.
TEST_F(CabinetTest, StreamedCabinetMatchesTheFilesAndReadsBackInMemory) {
    std::string bytes;
    // Repeating text is mixed with 0 to 39 bytes of noise per round, so the blocks compress, but
    // to differing sizes.
    for (int i = 0; bytes.size() < 2500000; ++i)
        bytes += "Position x=\"" + std::to_string(i * 7 % 1000) + "\" " + Noise(i % 40, i);
    const std::string source = Write("in/house.kvu", bytes);
    const std::string fromFile = Path("file.kvp");
    const char* files[] = {source.c_str()};
    ASSERT_TRUE(CreateCabinet(1, files, fromFile.c_str()));

    const std::string streamed = Path("stream.kvp");
    Write("stream.kvp", "the plan before");
    {
        // This stream goes out of scope without Commit, and its destructor must leave the existing
        // cabinet as it was.
        CabinetStream given_up;
        ASSERT_TRUE(given_up.Begin(streamed.c_str(), source.c_str()));
        std::fputs("half a plan", given_up.File());
    }
    EXPECT_EQ(Read(streamed), "the plan before") << "an abandoned stream changes nothing";
    CabinetStream cabinet;
    ASSERT_TRUE(cabinet.Begin(streamed.c_str(), source.c_str()));
    // The pieces grow as 1, 4, 13, 40 and so on, wrapping round to stay between 1 and 70001 bytes,
    // so their ends fall at irregular places within the blocks. The min trims the last piece to
    // what is left.
    for (size_t at = 0, step = 1; at < bytes.size(); at += step, step = step * 3 % 70001 + 1)
        ASSERT_EQ(std::fwrite(bytes.data() + at, 1, std::min(step, bytes.size() - at), cabinet.File()),
                  std::min(step, bytes.size() - at));
    ASSERT_TRUE(cabinet.Commit());
    std::string a = Read(fromFile), b = Read(streamed);
    ASSERT_EQ(a.size(), b.size());
    // The member's date and time follow its size, offset and folder index.
    constexpr size_t kMemberTime = 36 + 8 + 10;
    a.replace(kMemberTime, 4, 4, '\0');
    b.replace(kMemberTime, 4, 4, '\0');
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of binary data.
    EXPECT_TRUE(a == b) << "the streamed cabinet differs from the file's";

    std::string read;
    // The cap is inclusive: a member of exactly that size is read, and one byte less refuses it.
    ASSERT_TRUE(ReadCabinetMember(streamed.c_str(), bytes.size(), read));
    EXPECT_TRUE(read == bytes);
    EXPECT_FALSE(ReadCabinetMember(streamed.c_str(), bytes.size() - 1, read)) << "over the cap";
    const std::string notes = Write("in/notes.txt", "notes");
    const char* two[] = {source.c_str(), notes.c_str()};
    const std::string pair = Path("pair.cab");
    ASSERT_TRUE(CreateCabinet(2, two, pair.c_str()));
    EXPECT_FALSE(ReadCabinetMember(pair.c_str(), bytes.size(), read));
    Write("cut.kvp", Read(streamed).substr(0, 5000));
    EXPECT_FALSE(ReadCabinetMember(Path("cut.kvp").c_str(), bytes.size(), read));
}

TEST_F(CabinetTest, HostileMemberNamesWriteNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {"../escape.txt"},  {"ok.txt", "../../escape.txt"}, {"sub/inner.txt"},
        {"..\\escape.txt"}, {"/tmp/absolute.txt"},          {".."}};
    // The folder `sub` exists beforehand, so "sub/inner.txt" must be refused for its name and not
    // merely for want of a folder.
    fs::create_directories(root_ / "out" / "sub");
    for (const auto& names : cases) {
        SCOPED_TRACE(names.back());
        const std::string cab = CabinetNamed(names);
        char last[kCabinetPathSize] = "";
        EXPECT_FALSE(DecompressCabinet(cab.c_str(), Path("out/").c_str(), last));
        // In the case with two names the harmless ok.txt comes first, and it must not be left
        // behind either.
        EXPECT_EQ(OutFolderNames(), std::vector<std::string>{"sub"});
        EXPECT_TRUE(fs::is_empty(root_ / "out" / "sub"));
        EXPECT_FALSE(fs::exists(root_ / "escape.txt"));
    }
    EXPECT_FALSE(fs::exists("/tmp/absolute.txt"));
}

TEST_F(CabinetTest, SymbolicLinkAtTargetIsReplacedNotFollowed) {
    const std::string outside = Write("outside.txt", "keep me");
    // The link stands where the member will be written. Writing through it would overwrite the
    // file outside `out`; the extraction must put a regular file in its place.
    fs::create_symlink(outside, root_ / "out" / "member.txt");
    const std::string cab = CabinetNamed({"member.txt"});
    char last[kCabinetPathSize];
    ASSERT_TRUE(DecompressCabinet(cab.c_str(), Path("out/").c_str(), last));
    EXPECT_EQ(Read(outside), "keep me");
    EXPECT_FALSE(fs::is_symlink(root_ / "out" / "member.txt"));
    EXPECT_EQ(Read(Path("out/member.txt")), "payload");
}

TEST_F(CabinetTest, UnreadableOrEmptyCabinetsAreRefused) {
    const std::string good = CabinetNamed({"a.txt", "b.txt"});
    const std::string whole = Read(good);
    // A header that declares no folder and no member.
    std::string empty(36, '\0');
    empty.replace(0, 4, "MSCF");
    empty[8] = 36;   // cabinet size
    empty[16] = 36;  // first member entry
    empty[24] = 3;   // format 1.3
    empty[25] = 1;
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"garbage", Noise(300, 1)},
        {"truncated", whole.substr(0, whole.size() / 2)},
        {"no member", empty},
        {"zero bytes", ""}};
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        const std::string cab = Write("bad.cab", bytes);
        char last[kCabinetPathSize] = "";
        EXPECT_FALSE(DecompressCabinet(cab.c_str(), Path("out/").c_str(), last));
        EXPECT_TRUE(OutFolderNames().empty());
    }
    char last[kCabinetPathSize];
    EXPECT_FALSE(DecompressCabinet(Path("missing.cab").c_str(), Path("out/").c_str(), last));
}

TEST_F(CabinetTest, ExtractionStopsAtTheSizeCap) {
    const std::string cab = CabinetNamed({"one.txt", "two.txt"});  // 14 bytes in all
    platform::CabinetExtractOptions options;
    // The first member's 7 bytes would fit under this cap, yet it must not stay once the second
    // exceeds it. A cap of exactly 14 lets both through.
    options.maxTotalBytes = 13;
    std::vector<std::string> written;
    EXPECT_FALSE(platform::ExtractCabinet(cab, Path("out"), options, &written));
    EXPECT_TRUE(OutFolderNames().empty());
    options.maxTotalBytes = 14;
    EXPECT_TRUE(platform::ExtractCabinet(cab, Path("out"), options, &written));
    EXPECT_EQ(written.size(), 2u);
}

TEST_F(CabinetTest, CreationFailuresLeaveNoCabinet) {
    const std::string a = Write("in/a.txt", "a");
    const std::string cab = Path("fail.kvp");
    const std::string missing = Path("in/missing.txt");
    // The first source is readable and only the second is missing: one bad source fails the whole
    // cabinet.
    const char* withMissing[] = {a.c_str(), missing.c_str()};
    EXPECT_FALSE(CreateCabinet(2, withMissing, cab.c_str()));
    EXPECT_FALSE(fs::exists(cab));

    const std::string folder = Path("in");
    const char* aFolder[] = {folder.c_str()};
    EXPECT_FALSE(CreateCabinet(1, aFolder, cab.c_str()));
    const char* onlySeparators[] = {"+", "+"};
    EXPECT_FALSE(CreateCabinet(2, onlySeparators, cab.c_str()));
    EXPECT_FALSE(fs::exists(cab));

    const std::string noFolder = Path("nowhere/fail.kvp");
    const char* one[] = {a.c_str()};
    EXPECT_FALSE(CreateCabinet(1, one, noFolder.c_str()));

    // A short write (the file size limit stands in for a full disk).
    const std::string big = Write("in/big.bin", Noise(200000, 9));
    const char* bigOne[] = {big.c_str()};
    // The default action of SIGXFSZ ends the process. Ignored, it lets the write over the limit
    // fail with an error that the writer can report.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again. The
    // 200000 bytes of noise cannot shrink below 50000.
    small.rlim_cur = 50000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = CreateCabinet(1, bigOne, cab.c_str());
    // Restored before the result is checked, so that nothing written from here on runs into the
    // limit.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_FALSE(written);
    EXPECT_FALSE(fs::exists(cab));
    for (const auto& e : fs::directory_iterator(root_))
        EXPECT_EQ(e.path().filename().string().find(".kivora"), std::string::npos)
            << "temporary file left: " << e.path();
}

TEST_F(CabinetTest, CabinetsOfOtherToolsExtractAsCabextractDoes) {
    // A first block of varied text, and a second that repeats much of it: its deflate
    // stream refers back into the first block.
    std::string first = Noise(32768, 21);
    // The cast to unsigned keeps the remainder from going negative for bytes above 127, so every
    // byte becomes a letter from a to z.
    for (char& c : first) c = static_cast<char>('a' + static_cast<unsigned char>(c) % 26);
    const std::string second = first.substr(100, 20000) + "tail";
    const std::string whole = first + second;
    const auto mszip = MszipBlocks({first, second});
    const std::vector<CraftedBlock> stored = {{first, first.size()}, {second, second.size()}};
    const struct {
        const char* label;
        uint16_t compression;
        const std::vector<CraftedBlock>& blocks;
        bool reserve;
        Sums sums;
        bool extracts;
    } cases[] = {
        {"MSZIP referring into the block before", 1, mszip, false, Sums::kRight, true},
        {"stored blocks", 0, stored, false, Sums::kRight, true},
        {"reserved areas in header, folder and blocks", 1, mszip, true, Sums::kRight, true},
        {"no checksums (zero)", 1, mszip, false, Sums::kZero, true},
        {"a wrong checksum", 1, mszip, false, Sums::kWrong, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string cab =
            Write("crafted.cab", CraftCabinet("member.txt", c.compression, c.blocks, c.reserve, c.sums));
        // The independent tool judges the cabinet the same way.
        EXPECT_EQ(std::system(("cabextract -q -t '" + cab + "' >/dev/null 2>&1").c_str()) == 0,
                  c.extracts);
        char last[kCabinetPathSize] = "";
        EXPECT_EQ(DecompressCabinet(cab.c_str(), Path("out/").c_str(), last), c.extracts);
        if (c.extracts) {
            EXPECT_EQ(Read(Path("out/member.txt")), whole);
            EXPECT_EQ(std::string(last), Path("out/member.txt"));
            // Removed so that the next case starts from an empty folder and cannot pass on this
            // one's file. After a refused cabinet the folder must be empty without any help.
            fs::remove(Path("out/member.txt"));
        }
        EXPECT_TRUE(OutFolderNames().empty());
    }
}

TEST(StripFolderTest, KeepsThePartAfterTheLastSeparator) {
    const struct {
        const char* path;
        size_t size;
        const char* name;
    } cases[] = {{"/tmp/plans/house.kvp", 260, "house.kvp"},
                 {"C:\\plans\\house.kvp", 260, "house.kvp"},
                 {"mixed/a\\b.kvp", 260, "b.kvp"},
                 {"plain.kvp", 260, "plain.kvp"},
                 {"folder/", 260, ""},
                 {"/tmp/longname.kvp", 5, "long"}};
    // Both slash and backslash separate, whichever comes last. The size counts the terminating
    // zero, so 5 leaves room for the four letters "long".
    for (const auto& c : cases) {
        char out[260];
        // Filled with a visible letter first, so that a terminator left out by StripFolder shows
        // as trailing x's.
        std::memset(out, 'x', sizeof out);
        StripFolder(c.path, out, c.size);
        EXPECT_STREQ(out, c.name) << c.path;
    }
}

}  // namespace
