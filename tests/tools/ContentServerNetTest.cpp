/*
 * Exercises the content server over HTTP in two ways: as an object inside the test process, and as
 * a separate program that ServerProgram forks, waits for and ends. Ordinary requests go through an
 * httplib client; Connect and ReceiveFor work on bare sockets where a request has to be
 * unfinished, late or oversized. Uploads land in temporary folders that the tests read back to see
 * what was kept. A server has to be started and its port known before a client can be made for it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Accounts.h"
#include "CatalogueWriter.h"
#include "ContentServer.h"
#include "support/PageTables.h"
#include "support/TempFolder.h"

// The project's content server over the built site: every file and command the programs
// ask for, and the requests it refuses.
namespace {

// Bytes are read unchanged, and a file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A line `dim <record> = "a,b,c,d"` of the version list.
bool HasVersionRecord(const std::string& list, const std::string& record) {
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        char name[64] = "";
        int a, b, c, d;
        // The width 63 leaves room for the terminator in the 64 characters of the name. A count of
        // 5 means the name and all four numbers were read; a line with three numbers gives 4 and
        // is passed over.
        if (std::sscanf(line.c_str(), "dim %63s = \"%d,%d,%d,%d\"", name, &a, &b, &c, &d) == 5 &&
            record == name)
            return true;
    }
    return false;
}

// The pictures of a page: their source and their alternative text.
std::vector<std::pair<std::string, std::string>> Images(const std::string& page) {
    std::vector<std::pair<std::string, std::string>> images;
    const std::string open = "<img src=\"";
    for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
        const size_t src = at + open.size();
        const size_t srcEnd = page.find('"', src);
        const std::string altOpen = "\" alt=\"";
        // The compared text begins with the quote that closes the source, so a picture counts only
        // when its alternative text follows directly; others are skipped.
        if (page.compare(srcEnd, altOpen.size(), altOpen) != 0) continue;
        const size_t alt = srcEnd + altOpen.size();
        images.emplace_back(page.substr(src, srcEnd - src),
                            page.substr(alt, page.find('"', alt) - alt));
    }
    return images;
}

class ContentServerNetTest : public ::testing::Test {
protected:
    // The client is made after the start because it needs the port the server is listening on.
    void SetUp() override {
        ASSERT_TRUE(server_.Start());
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_.Port());
        client_->set_connection_timeout(5);
        // A sign-in stretches the password on purpose; a busy machine makes it slower.
        client_->set_read_timeout(60);
    }
    httplib::Result Get(const std::string& path) { return client_->Get(path.c_str()); }
    httplib::Result Post(const std::string& path, const std::string& body) {
        return client_->Post(path.c_str(), body, "application/x-www-form-urlencoded");
    }
    // The kind is the name of a folder under the uploads. With the error code given, a folder that
    // does not exist yields an empty list instead of an exception. Directory order is not fixed,
    // so comparing the whole list suits a folder with one file.
    std::vector<std::string> Kept(const std::string& kind) {
        std::vector<std::string> files;
        std::error_code error;
        for (const auto& e : std::filesystem::directory_iterator(uploads_.Path() + kind, error))
            files.push_back(ReadText(e.path().string()));
        return files;
    }

    // The folder is built before the server that writes to it. On the way out the client goes
    // first, then the server, then the folder.
    TempFolder uploads_;
    ContentServer server_{KIVORA_CONTENT_SITE, uploads_.Path()};
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(ContentServerNetTest, TheInstallerFindsTheVersionListTheComponentsAndTheScript) {
    const auto list = Get("/versionInfo.txt");
    // A result is false when no response came at all, so it is tested before its status is read.
    ASSERT_TRUE(list && list->status == 200);
    for (const char* record :
         {"DuzazododizaVersion", "GearscoutVersion", "UpdaterVersion", "PagepaneVersion",
          "SplashScreenVersion", "InstallerVersion", "HostVersion"})
        EXPECT_TRUE(HasVersionRecord(list->body, record)) << record;
    for (const char* cabinet :
         {"/Roomwright.dl_", "/Gearscout.dl_", "/Patchrunner.dl_", "/Pagepane.dl_",
          "/Introcard.dl_", "/Installer.dl_", "/Kivora.ex_"}) {
        const auto got = Get(cabinet);
        ASSERT_TRUE(got && got->status == 200) << cabinet;
        // These four letters open every Microsoft cabinet file, so an error page served with
        // status 200 would not pass.
        EXPECT_EQ(got->body.substr(0, 4), "MSCF") << cabinet;
    }
    const auto script = Get("/Update.txt");
    ASSERT_TRUE(script && script->status == 200);
}

TEST_F(ContentServerNetTest, TheDirectoryListsItemsWhoseDescriptionsAndPicturesAreServed) {
    const auto page = Get("/directory/directory.aspx");
    ASSERT_TRUE(page && page->status == 200);
    EXPECT_EQ(page->body.find("{{"), std::string::npos);
    const std::string domain = "http://" + server_.Address() + "/";
    std::set<std::string> seen;
    for (const auto& [picture, address] : Images(page->body)) {
        SCOPED_TRACE(address);
        // What a drop reads: the item's address in the picture's alternative text, and
        // behind "&kvr=" in its link.
        ASSERT_EQ(address.rfind(domain, 0), 0u);
        EXPECT_NE(address.find("3c_"), std::string::npos);
        std::string lower = address;
        // The address has to be in lower case throughout, its host included; comparing it with its
        // lowered copy shows that.
        for (char& c : lower) c = static_cast<char>(std::tolower(c));
        EXPECT_EQ(address, lower);
        // The ampersand after the address is looked for in its escaped form, as it stands in the
        // page's source.
        EXPECT_NE(page->body.find("kvr=" + address + "&amp;"), std::string::npos);
        // The domain ends in a slash that the cut takes away, so one is put back in front of the
        // path.
        const auto description = Get("/" + address.substr(domain.size()));
        ASSERT_TRUE(description && description->status == 200);
        EXPECT_EQ(description->body.substr(0, 4), "MSCF");
        const auto thumbnail = Get(picture);
        ASSERT_TRUE(thumbnail && thumbnail->status == 200);
        // A PNG file starts with a byte that is no letter, so its name stands in bytes 1 to 3.
        EXPECT_EQ(thumbnail->body.substr(1, 3), "PNG");
        seen.insert(address);
    }
    // The set folds repeated addresses into one, so the sizes agree only if the page shows as many
    // different items as the catalogue has.
    EXPECT_EQ(seen.size(), CatalogueItems().size());
    for (const char* wizard : {"cottage.xml", "townhouse.xml", "lhouse.xml"}) {
        EXPECT_NE(page->body.find(domain + "catalogue/wizard/" + wizard), std::string::npos);
        const auto xml = Get(std::string("/catalogue/wizard/") + wizard);
        ASSERT_TRUE(xml && xml->status == 200);
        EXPECT_EQ(xml->body.rfind("<planXML>", 0), 0u);
    }
}

// Each wizard's page offers templates of its own, every one served: the building wizard
// houses with their roofs, the room wizard rooms without one. A choice closes the wizard
// once the editor has answered the call (after its question about unsaved changes).
TEST_F(ContentServerNetTest, EachWizardOffersItsOwnTemplatesAndClosesOnceOneIsChosen) {
    const std::string call = "window.external.OpenXMLTemplate('";
    std::set<std::string> offered[2];
    // The two paths are spelled with different letter case, and both have to be found.
    const char* pages[2] = {"/Duzazododiza/Wizard/bwstep1.aspx",
                            "/duzazododiza/wizard/rwstep1.aspx"};
    for (int wizard = 0; wizard < 2; ++wizard) {
        SCOPED_TRACE(pages[wizard]);
        const auto page = Get(pages[wizard]);
        ASSERT_TRUE(page && page->status == 200);
        for (size_t at = page->body.find(call); at != std::string::npos;
             at = page->body.find(call, at + 1)) {
            // The address runs from the end of the call's opening text to the next single quote.
            const size_t begin = at + call.size();
            const size_t end = page->body.find('\'', begin);
            ASSERT_NE(end, std::string::npos);
            const std::string address = page->body.substr(begin, end - begin);
            // This starts with the quote that ends the address, so the comparison at that quote
            // also proves that nothing else is passed to the call.
            const std::string closes = "').then(function () { window.close(); })\"";
            EXPECT_EQ(page->body.compare(end, closes.size(), closes), 0) << address;
            // Unlike in the directory test, the domain has no slash at its end, so what is left
            // after the cut already starts with one and can be requested as it is.
            const std::string domain = "http://" + server_.Address();
            ASSERT_EQ(address.rfind(domain, 0), 0u) << address;
            const auto xml = Get(address.substr(domain.size()));
            ASSERT_TRUE(xml && xml->status == 200) << address;
            const bool roofed = xml->body.find("roofStyle value='gable'") != std::string::npos ||
                                xml->body.find("roofStyle value='hipped'") != std::string::npos;
            // Index 0 is the building wizard, so its templates need a gable or hipped roof and
            // those of index 1 must have neither.
            EXPECT_EQ(roofed, wizard == 0) << address;
            offered[wizard].insert(address);
        }
    }
    // These are sets, so three means three different addresses. Together with the check below, the
    // two pages offer six templates with none in common.
    EXPECT_EQ(offered[0].size(), 3u);
    EXPECT_EQ(offered[1].size(), 3u);
    for (const std::string& room : offered[1]) EXPECT_EQ(offered[0].count(room), 0u) << room;
}

TEST_F(ContentServerNetTest, TheEditorsContentAndPagesAreThere) {
    // The list mixes letter case, as in textures and Textures, and has pages with and without a
    // query. Only the status is checked here; the pages' contents are looked at further down and
    // in other tests.
    for (const char* path :
         {"/", "/textures/default_interior.3c_", "/textures/brick/bostonred_r_im.3c_",
          "/Textures/Wood/autumnCherryMat.3c_", "/3d/pp/knobs/knob02.3c_",
          "/3d/compressedfileformat/gtemp/arrow.3c_", "/plansys/gsun/sun.3c_",
          "/3d/compressedfileformat/defaultspotlight.3c_",
          "/3d/fences/wrghtiron/ovation/ovation60.3c_", "/plansys/cameraMapWin.jpg",
          "/Duzazododiza/Wizard/bwstep1.aspx?userID=7", "/duzazododiza/wizard/rwstep1.aspx",
          "/kvrHelp/kivora_Help.htm", "/pages/FAQ/OptimizationHints.aspx",
          "/Duzazododiza/genericObjectPages/UnknownObjectPage.htm",
          "/pages/Tips/Tips_1.aspx?curnum=1&totalnum=45", "/pages/Tips/Tips_45.aspx",
          "/GetUserStatus.aspx"}) {
        const auto got = Get(path);
        ASSERT_TRUE(got) << path;
        EXPECT_EQ(got->status, 200) << path;
    }
    // A tip closes from its own page; the next one (45 goes on with 1) takes its place
    // in the window's history, so that the page may still close its window.
    const auto tip = Get("/pages/Tips/Tips_45.aspx?curnum=45&totalnum=45");
    ASSERT_TRUE(tip && tip->status == 200);
    EXPECT_NE(tip->body.find("onclick=\"window.close()\">Close</button>"), std::string::npos);
    EXPECT_NE(tip->body.find("Tips_1.aspx?curnum=1&amp;totalnum=45\" "
                             "onclick=\"location.replace(this.href); return false;\""),
              std::string::npos);
    // The name decodes to a bold tag. The page must show it as escaped text; the raw tag in the
    // body would mean the query had become part of the page's markup.
    const auto object = Get("/Duzazododiza/genericObjectPages/genericObjectPage.aspx?name=%3Cb%3E");
    ASSERT_TRUE(object && object->status == 200);
    EXPECT_NE(object->body.find("&lt;b&gt;"), std::string::npos);
    EXPECT_EQ(object->body.find("<b>"), std::string::npos);
}

TEST_F(ContentServerNetTest, TheQueryPageAnswersEveryCommand) {
    const std::string page = "/kvrQueryEntrance.aspx";
    struct Case {
        std::string query;
        std::string reply;
    };
    // The %40 decodes to the at sign. An e-mail address matches in any letter case, a known one
    // with a wrong password is told apart from an unknown one, and a missing one counts as
    // unknown. A page name that climbs out of its folder through an encoded slash gets the same
    // answer as a page that does not exist.
    const Case signIns[] = {
        {"?getID=1&uname=demo%40kivora.local&upw=demo", "1001"},
        {"?getID=1&uname=DEMO%40Kivora.Local&upw=demo", "1001"},
        {"?getID=1&uname=demo%40kivora.local&upw=nope", "Invalid Password"},
        {"?getID=1&uname=who%40else&upw=demo", "Invalid Username"},
        {"?getID=1", "Invalid Username"},
        {"?getPage=1&pageName=nothing", "No Page"},
        {"?getPage=1&pageName=..%2Faccounts", "No Page"},
    };
    for (const Case& c : signIns) {
        const auto got = Get(page + c.query);
        ASSERT_TRUE(got) << c.query;
        EXPECT_EQ(got->body, c.reply) << c.query;
    }
    const auto account = Get(page + "?getPage=1&pageName=account&uName=x&upw=y");
    ASSERT_TRUE(account);
    EXPECT_NE(account->body.find("<html>"), std::string::npos);

    // Recommended settings: a letter, three flags and eight numbers, for a software
    // renderer and a card alike. Of the polygon offsets, the depth maps' push their
    // surfaces back and the light passes' draw theirs towards the eye: a light pass
    // pushed back fails the depth test on every surface and shows neither light nor
    // shadow.
    for (const char* card : {"llvmpipe%20(LLVM)", "Graphics%20Card"}) {
        SCOPED_TRACE(card);
        const auto settings = Get(page + "?cardName=" + card + "&vendorName=Mesa&defSettings=1");
        ASSERT_TRUE(settings);
        // The leading letter is cut off so that the rest reads as numbers. Reading stops at the
        // first thing that is no number, so the 11 expected below (3 flags and 8 numbers) also
        // shows that the line holds nothing else in between.
        std::istringstream numbers(settings->body.substr(1));
        std::vector<long> values;
        for (long value; numbers >> value;) values.push_back(value);
        EXPECT_NE(settings->body[1], 'F');
        ASSERT_EQ(values.size(), 11u) << settings->body;
        // Flags, then the depth maps' factor and units, then the light passes'.
        EXPECT_TRUE(values[3] >= 0 && values[4] > 0) << settings->body;
        // Values 0 to 2 are the flags, 3 and 4 belong to the depth maps, 5 and 6 to the light
        // passes. A factor may be zero, but the units may not, so each offset always moves its
        // surface in its own direction. Values 7 to 10 are only counted.
        EXPECT_TRUE(values[5] <= 0 && values[6] < 0) << settings->body;
    }

    // Uploads are kept, one file each.
    auto posted = Post(page + "?pcSet=1&userId=1001", "isAcc=1&rnd=x");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->body, "SUCCESS");
    // Comparing the whole list proves both that there is exactly one file and that its body was
    // stored unchanged.
    EXPECT_EQ(Kept("probe"), std::vector<std::string>{"isAcc=1&rnd=x"});
    posted = Post(page + "?errPost=1&userID=1001&fileName=Kivora_trace.txt", "log lines");
    ASSERT_TRUE(posted && posted->status == 200);
    EXPECT_EQ(Kept("logs"), std::vector<std::string>{"log lines"});
    // The model's address carries no port, so the bill has to recognise the chair without the
    // server's full address matching.
    posted = Post(page + "?billMat=1&userID=1001",
                  "<plan><fileInformation name=\"Cabin\" metric=\"n\" /><model url=\"http://"
                  "127.0.0.1/catalogue/furniture/chair_geo.3c_\" height=\"0\" resized=\"y\">"
                  "</model></plan>");
    ASSERT_TRUE(posted && posted->status == 200);
    EXPECT_EQ(server_.UploadCount("bills"), 1);
    // The user's latest bill, its furniture by the names the site's catalogue gives it.
    const auto bill = Get("/BillMaterials.aspx?filename=1001.xml");
    ASSERT_TRUE(bill && bill->status == 200);
    EXPECT_NE(bill->body.find("Plan: <b>Cabin</b>"), std::string::npos) << bill->body;
    EXPECT_EQ(PageTableRows(bill->body, "Furniture"),
              (std::vector<std::string>{"Item | Count", "Chair | 1"}));
    // The file name is the user's id. No bill was posted for 1002, and the answer is still a page
    // with status 200 that says so, not an error.
    const auto none = Get("/BillMaterials.aspx?filename=1002.xml");
    ASSERT_TRUE(none && none->status == 200);
    EXPECT_NE(none->body.find("No list of materials was sent"), std::string::npos);
}

TEST_F(ContentServerNetTest, BadRequestsGetAnErrorAndNothingIsKept) {
    struct Case {
        std::string method;
        std::string path;
        int status;
    };
    // A command sent with the wrong method is a 400, as are an unknown one, a path with dots that
    // climb, an encoded zero byte and a trailing slash. A path that is well formed but names
    // nothing is a 404, such as tip 46 when the tips end at 45. Methods other than the ones served
    // get a 405.
    const Case cases[] = {
        {"GET", "/kvrQueryEntrance.aspx", 400},
        {"GET", "/kvrQueryEntrance.aspx?nonsense=1", 400},
        {"GET", "/kvrQueryEntrance.aspx?errPost=1&userID=1", 400},
        {"POST", "/kvrQueryEntrance.aspx?billMat=1", 400},
        {"GET", "/missing.3c_", 404},
        {"GET", "/../accounts.txt", 400},
        {"GET", "/catalogue/../../etc/passwd", 400},
        {"GET", "/a%00b", 400},
        {"GET", "/catalogue/", 400},
        {"GET", "/catalogue", 404},
        {"GET", "/pages/Tips/Tips_46.aspx", 404},
        {"GET", "/pages/Tips/Tips_x.aspx", 404},
        {"PUT", "/versionInfo.txt", 405},
        {"DELETE", "/versionInfo.txt", 405},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path);
        // Filling in a request by hand lets a table row choose its method, so one loop covers them
        // all.
        httplib::Request request;
        request.method = c.method;
        request.path = c.path;
        const auto got = client_->send(request);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, c.status);
    }
    // One byte more than the cap is the smallest body that has to be refused.
    const auto huge = Post("/kvrQueryEntrance.aspx?errPost=1&userID=1",
                           std::string(ContentServer::kMaxBodyBytes + 1, 'x'));
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->status, 413);
    // A host name that is no host name does not reach a page.
    const auto page = client_->Get("/directory/directory.aspx", {{"Host", "<script>"}});
    ASSERT_TRUE(page && page->status == 200);
    EXPECT_EQ(page->body.find("<script>"), std::string::npos);
    // Neither count can be negative, so a sum of 0 means both folders stayed empty through all the
    // requests above.
    EXPECT_EQ(server_.UploadCount("logs") + server_.UploadCount("bills"), 0);
}

// ---- The server program under hostile clients -------------------------------------

using Clock = std::chrono::steady_clock;

// The content server program, started with the given options and a port file of its own,
// ended with SIGTERM when the object goes.
class ServerProgram {
public:
    // Returns once the program has written its port, has ended, or 60 seconds have passed. Only
    // the first sets the port, so a test checks that it is above 0 and shows the log if not. After
    // a timeout the program still runs and is ended by Stop. If the fork fails, the loop is never
    // entered and the port stays 0.
    explicit ServerProgram(const std::vector<std::string>& options) {
        const std::string portFile = folder_.Path() + "address";
        std::vector<std::string> args = {KIVORA_CONTENT_SERVER_PROGRAM};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"--port-file", portFile});
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which therefore must not change from here
        // on. The null pointer added next ends the list for execv.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string log = folder_.Path() + "server.log";
        pid_ = fork();
        if (pid_ == 0) {
            // Between fork and execv the child makes plain system calls only. The paths and
            // arguments were built before the fork, because in a child of a program with several
            // threads an allocation could wait forever on a lock that another thread held.
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(out, 2);
            execv(argv[0], argv.data());
            // Reached only if the program could not be run. Leaving this way skips the exit
            // handlers and buffered output that the child copied from the test process; the parent
            // then sees exit code 127.
            _exit(127);
        }
        // The program has started once it wrote where it listens, or it ended.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline && pid_ > 0) {
            int status = 0;
            // With WNOHANG the call returns 0 at once while the program runs. When it returns the
            // id, the program has been reaped, so the id is dropped and Stop cannot signal a
            // process that later gets the same number. An end by a signal is recorded as -1.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                pid_ = -1;
                break;
            }
            std::ifstream in(portFile);
            std::string address;
            // A missing or empty file, or a line without a colon yet, means another round after 20
            // milliseconds. The port is what follows the first colon.
            if (std::getline(in, address) && address.find(':') != std::string::npos) {
                port_ = std::stoi(address.substr(address.find(':') + 1));
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~ServerProgram() { Stop(); }
    // A copy would signal and wait for the same process a second time.
    ServerProgram(const ServerProgram&) = delete;
    ServerProgram& operator=(const ServerProgram&) = delete;

    int Port() const { return port_; }
    // The exit code of a program that refused to start; -1 while it runs.
    int ExitCode() const { return exitCode_; }
    std::string Log() const { return ReadText(folder_.Path() + "server.log"); }
    // Waits until the program has really ended, so a new server can take over its upload folder
    // and the destructor removes the temporary folder only afterwards. A second call finds no id
    // and does nothing.
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // Each call makes a new client with connections of its own. The limit applies separately to
    // connecting, reading and writing.
    httplib::Client Client(int seconds = 30) const {
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(seconds);
        client.set_read_timeout(seconds);
        client.set_write_timeout(seconds);
        return client;
    }

private:
    TempFolder folder_;
    pid_t pid_ = -1;
    int port_ = 0;
    int exitCode_ = -1;
};

// A raw connection to 127.0.0.1:`port`; -1 when none could be made.
int Connect(int port) {
    // The caller has to close the descriptor. Close-on-exec keeps it out of server programs
    // started later, which would otherwise hold the connection open after the test had closed it.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What arrives on `fd` within `ms` (until the peer closes); empty when nothing came.
std::string ReceiveFor(int fd, int ms) {
    std::string got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // The limit covers the whole wait, not each read: with 300 ms given and 120 used, the next
        // poll waits at most 180. A peer that sends little by little cannot stretch it. If the
        // peer neither sends nor closes, the full time passes.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char bytes[4096];
        const ssize_t n = recv(fd, bytes, sizeof bytes, 0);
        // Zero means the peer closed and a negative value is an error; both end the loop and keep
        // what had arrived.
        if (n <= 0) break;
        got.append(bytes, static_cast<size_t>(n));
    }
    return got;
}

// Looks into subfolders too and returns bare file names. A folder that does not exist gives an
// empty list.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, error))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    return names;
}

const std::string kLogPost = "/kvrQueryEntrance.aspx?errPost=1&userID=7&fileName=trace.txt";

TEST(ContentServerProgramNetTest, AccountsAreKeptOutsideTheSiteAsSaltedHashesAndNeverServed) {
    TempFolder uploads;
    ServerProgram server({"--site", KIVORA_CONTENT_SITE, "--uploads", uploads.Path()});
    ASSERT_GT(server.Port(), 0) << server.Log();
    auto client = server.Client();
    for (const char* path :
         {"/accounts.txt", "/content-site.accounts", "/../content-site.accounts", "/.scratch/x"}) {
        const auto got = client.Get(path);
        ASSERT_TRUE(got) << path;
        EXPECT_TRUE(got->status == 404 || got->status == 400) << path << " " << got->status;
        // This is the demo account's id, which also stands in its line of the accounts file, so
        // finding it in a body would mean that the file's contents had been sent.
        EXPECT_EQ(got->body.find("1001"), std::string::npos) << path;
    }
    const auto signIn =
        client.Get("/kvrQueryEntrance.aspx?getID=1&uname=demo%40kivora.local&upw=demo");
    ASSERT_TRUE(signIn);
    EXPECT_EQ(signIn->body, "1001");

    // The file beside the site holds a salted hash, not the password.
    const std::string accounts = ReadText(ContentServer::DefaultAccounts(KIVORA_CONTENT_SITE));
    std::istringstream fields(accounts);
    std::string email, id, hash;
    // The line's fields are separated by white space: e-mail address, id, hash.
    ASSERT_TRUE(fields >> email >> id >> hash) << accounts;
    EXPECT_EQ(hash.rfind("pbkdf2-sha256$", 0), 0u);
    EXPECT_TRUE(PasswordMatches(hash, "demo"));
    EXPECT_FALSE(PasswordMatches(hash, "Demo"));
    // Because of the salt, two hashes of one password differ, so a password can be checked only
    // through PasswordMatches and not by hashing it again and comparing the strings.
    EXPECT_NE(HashPassword("demo"), HashPassword("demo")) << "every hash has a salt of its own";

    // A server whose accounts would lie inside its site does not start.
    TempFolder site;
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before the server looks at it.
    std::ofstream(site.Path() + "index.html") << "home";
    std::ofstream(site.Path() + "accounts.txt") << AccountLine("a@b", "7", "pw");
    // The accounts file exists and has a line made by AccountLine, which leaves its place inside
    // the site as the reason for the refusal.
    ServerProgram refused({"--site", site.Path(), "--uploads", uploads.Path(), "--accounts",
                           site.Path() + "accounts.txt"});
    EXPECT_EQ(refused.Port(), 0);
    EXPECT_EQ(refused.ExitCode(), 1);
    EXPECT_NE(refused.Log().find("inside the site"), std::string::npos) << refused.Log();
}

TEST(ContentServerProgramNetTest, BodiesPastTheCapAreRefusedAsTheyArriveAndNothingIsKept) {
    TempFolder uploads;
    ServerProgram server({"--site", KIVORA_CONTENT_SITE, "--uploads", uploads.Path()});
    ASSERT_GT(server.Port(), 0) << server.Log();
    const size_t cap = ContentServer::kMaxBodyBytes;
    // Sent in chunks, with no length: the cap and a megabyte more.
    auto chunked = [&](size_t total) {
        auto client = server.Client();
        return client.Post(
            kLogPost.c_str(),
            [total](size_t offset, httplib::DataSink& sink) {
                // httplib calls this again with a growing offset until done is called. Each piece
                // is at most 64 KiB: a total of 100 KiB goes out as 65536 bytes and then 36864,
                // and the second reaches the total and ends the body.
                const std::string piece(std::min<size_t>(64 << 10, total - offset), 'c');
                sink.write(piece.data(), piece.size());
                if (offset + piece.size() == total) sink.done();
                return true;
            },
            "text/plain");
    };
    // Compressed: a few kilobytes that inflate to four times the cap.
    auto gzipped = [&](size_t inflated) {
        auto client = server.Client();
        // The client compresses the body itself. A run of one letter shrinks to very little, so
        // only a cap counted on the inflated bytes can refuse it.
        client.set_compress(true);
        return client.Post(kLogPost.c_str(), std::string(inflated, 'z'), "text/plain");
    };
    struct Case {
        const char* name;
        std::function<httplib::Result()> send;
        int status;
    };
    // The refused bodies come first, while the folder is still empty, so a file left by one of
    // them shows at once. The two accepted ones then bring the count to 1 and 2.
    const Case cases[] = {
        {"chunked past the cap", [&] { return chunked(cap + (1 << 20)); }, 413},
        {"gzip inflating past the cap", [&] { return gzipped(4 * cap); }, 413},
        {"length past the cap",
         [&] {
             return server.Client().Post(kLogPost.c_str(), std::string(cap + 1, 'l'), "text/plain");
         },
         413},
        {"chunked within the cap", [&] { return chunked(100 << 10); }, 200},
        {"gzip within the cap", [&] { return gzipped(cap - 100); }, 200},
    };
    size_t kept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = c.send();
        // A refusal may come while the client is still sending, and it must nevertheless arrive as
        // a response and not as a broken connection.
        ASSERT_TRUE(got) << httplib::to_string(got.error());
        EXPECT_EQ(got->status, c.status);
        if (c.status == 200) ++kept;
        EXPECT_EQ(FilesIn(uploads.Path()).size(), kept) << "nothing of a refused body is kept";
    }
}

TEST(ContentServerProgramNetTest, FiftyHalfSentRequestsLeaveANormalOneAnsweredInTime) {
    TempFolder uploads;
    ServerProgram server({"--site", KIVORA_CONTENT_SITE, "--uploads", uploads.Path()});
    ASSERT_GT(server.Port(), 0) << server.Log();
    std::vector<int> slow;
    for (int i = 0; i < 50; ++i) {
        const int fd = Connect(server.Port());
        ASSERT_GE(fd, 0);
        // The last header line has no end, so the server has to go on waiting for the rest of the
        // head. All fifty connections stay open until the end of the test.
        const std::string part = "GET /versionInfo.txt HTTP/1.1\r\nHost: x\r\nX-Wait: ";
        // Without MSG_NOSIGNAL, sending to a connection the server had closed would end the test
        // process with SIGPIPE instead of failing the assertion.
        ASSERT_EQ(send(fd, part.data(), part.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(part.size()));
        slow.push_back(fd);
    }
    auto client = server.Client(5);
    const auto start = Clock::now();
    const auto got = client.Get("/versionInfo.txt");
    ASSERT_TRUE(got) << httplib::to_string(got.error());
    EXPECT_EQ(got->status, 200);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));

    // Past its connection limit the server answers at once that it is busy.
    std::vector<int> more;
    // With the fifty slow ones, this brings the attempted connections to at least 70. They send
    // nothing, so a 503 here is the server's answer to the connection alone.
    for (int i = 0; i < 20; ++i) more.push_back(Connect(server.Port()));
    int busy = 0;
    for (int fd : more) {
        // A connection that was accepted stays silent and costs the full 300 ms. One that could
        // not be made is -1, which poll ignores, so it is not counted as busy either.
        if (ReceiveFor(fd, 300).rfind("HTTP/1.1 503", 0) == 0) ++busy;
        close(fd);
    }
    EXPECT_GT(busy, 0);
    for (int fd : slow) close(fd);
}

TEST(ContentServerProgramNetTest, AnUploadAfterARestartIsKeptBesideTheEarlierOne) {
    TempFolder uploads;
    // The server belongs to one round of the loop and is ended at the end of it, so the second one
    // starts over a folder that already holds the first upload. Names that began again from the
    // start would overwrite that file.
    for (const char* body : {"first run", "second run"}) {
        ServerProgram server({"--site", KIVORA_CONTENT_SITE, "--uploads", uploads.Path()});
        ASSERT_GT(server.Port(), 0) << server.Log();
        const auto got = server.Client().Post(kLogPost.c_str(), body, "text/plain");
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, 200);
    }
    // A set makes the comparison independent of directory order. If the second upload had replaced
    // the first, one body would be missing.
    std::set<std::string> bodies;
    for (const auto& e : std::filesystem::directory_iterator(uploads.Path() + "logs"))
        bodies.insert(ReadText(e.path().string()));
    EXPECT_EQ(bodies, (std::set<std::string>{"first run", "second run"}));
}

TEST(ContentServerProgramNetTest, LinksOutOfTheSiteAreNotFollowed) {
    TempFolder outside;
    std::ofstream(outside.Path() + "secret.txt") << "secret";
    TempFolder site;
    std::ofstream(site.Path() + "index.html") << "home";
    std::ofstream(site.Path() + "inside.txt") << "inside";
    // The links leave the site in three ways: straight to a file, through a linked folder, and by
    // a relative path. The fourth stays inside and has to work, so refusing every link would not
    // pass.
    std::filesystem::create_symlink(outside.Path() + "secret.txt", site.Path() + "escape.txt");
    std::filesystem::create_symlink(outside.Path(), site.Path() + "elsewhere");
    // The link is resolved from the site's folder, so it goes up one level and into the
    // neighbouring temporary folder. The path ends in a slash: for /tmp/abc/ the parent path is
    // /tmp/abc, and its last part is the folder name abc.
    std::filesystem::create_symlink(
        "../" + std::filesystem::path(outside.Path()).parent_path().filename().string() +
            "/secret.txt",
        site.Path() + "relative.txt");
    std::filesystem::create_symlink("inside.txt", site.Path() + "alias.txt");
    TempFolder uploads;
    // The accounts file is given a place among the uploads because the program refuses one that
    // lies inside the site.
    ServerProgram server({"--site", site.Path(), "--uploads", uploads.Path(), "--accounts",
                          uploads.Path() + "accounts"});
    ASSERT_GT(server.Port(), 0) << server.Log();
    auto client = server.Client();
    const struct {
        const char* path;
        int status;
    } cases[] = {{"/escape.txt", 404},
                 {"/elsewhere/secret.txt", 404},
                 {"/relative.txt", 404},
                 {"/alias.txt", 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto got = client.Get(c.path);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, c.status);
        // Checked for every answer, so an error page may not carry the linked file's text either.
        EXPECT_EQ(got->body.find("secret"), std::string::npos);
    }
}

// ---- Bounds that take the server's own limits ----------------------------------------

TEST(ContentServerLimitsNetTest, RequestsAreBoundedInTimeAndSizeAndUploadFoldersByQuota) {
    TempFolder uploads;
    ContentServer::Limits limits;
    limits.connections.headTime = std::chrono::milliseconds(500);
    // The quota is small enough for two short posts to pass it: 30 bytes fit into 40, while 30 and
    // 30 make 60.
    limits.uploadQuota = 40;
    ContentServer server(KIVORA_CONTENT_SITE, uploads.Path(), "", limits);
    ASSERT_TRUE(server.Start()) << server.Problem();

    // A request that never finishes its headers is answered 408 and closed.
    const int slow = Connect(server.Port());
    // The blank line that ends a head is missing, so the request stays unfinished until the 500 ms
    // are over. The 5 seconds allowed for the answer leave a slow machine plenty of room.
    const std::string part = "GET / HTTP/1.1\r\nHost: x\r\n";
    send(slow, part.data(), part.size(), MSG_NOSIGNAL);
    EXPECT_EQ(ReceiveFor(slow, 5000).rfind("HTTP/1.1 408", 0), 0u);
    close(slow);

    // A connection opened ahead of its request (as a browser opens one), whose request
    // arrives after the head's time, is answered, not closed under the client.
    const int early = Connect(server.Port());
    // More than twice the head's time, so a clock started at the connection instead of at the
    // first byte would have run out by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // Asking the server to close lets ReceiveFor return as soon as the answer is complete instead
    // of waiting out its 5 seconds.
    const std::string whole = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    send(early, whole.data(), whole.size(), MSG_NOSIGNAL);
    EXPECT_EQ(ReceiveFor(early, 5000).rfind("HTTP/1.1 200", 0), 0u);
    close(early);

    // Too many header lines, or too many header bytes: 431.
    std::string many = "GET / HTTP/1.1\r\n";
    // The 200 short lines come to less than 2000 bytes together, so it is their number that is too
    // large. The other request has a single header of 20000 characters, so there it is the size.
    for (int i = 0; i < 200; ++i) many += "X-" + std::to_string(i) + ": y\r\n";
    const std::string wide = "GET / HTTP/1.1\r\nX-Wide: " + std::string(20000, 'w') + "\r\n\r\n";
    // The first request gets its closing blank line here and the second already has one; both are
    // complete, so neither can be refused for taking too long.
    for (const std::string& request : {many + "\r\n", wide}) {
        const int fd = Connect(server.Port());
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        EXPECT_EQ(ReceiveFor(fd, 5000).rfind("HTTP/1.1 431", 0), 0u);
        close(fd);
    }

    // An upload folder takes no more than its quota: 507, and nothing is kept of it.
    httplib::Client client("127.0.0.1", server.Port());
    const auto first = client.Post(kLogPost.c_str(), std::string(30, 'a'), "text/plain");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    const auto second = client.Post(kLogPost.c_str(), std::string(30, 'b'), "text/plain");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 507);
    // The one file left is the first upload; the refused one leaves nothing behind, not even a
    // part of its body.
    EXPECT_EQ(FilesIn(uploads.Path() + "logs").size(), 1u);
    const auto other =
        client.Post("/kvrQueryEntrance.aspx?billMat=1&userID=7", "<plan/>", "text/plain");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200) << "each folder has a quota of its own";
}

}  // namespace
