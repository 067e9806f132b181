/*
 * Tests the installer and the updater as components, made through their factories and fed by a
 * local HTTP server whose files each test can replace. Setting a domain makes the object fetch
 * versionInfo.txt, and the later install or update call then decides which cabinets to fetch,
 * unpack and register. The fixture counts requests by name and keeps posted bodies, so tests can
 * tell a skipped download from a failed one. Served files must therefore be in place before the
 * domain is set. The server's handlers and the test share the maps under one mutex.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "InstallerFixture.h"
#include "component/TestComponent.h"
#include "foundation/Cabinet.h"
#include "foundation/Registry.h"
#include "installer/BaseInstaller.h"
#include "installer/KVRInstaller.h"
#include "installer/KVRPatchrunner.h"
#include "platform/Automation.h"
#include "platform/Files.h"
#include "platform/PropertyBag.h"
#include "platform/RegistryStore.h"
#include "support/LocalHttpServer.h"

namespace {

using platform::RegistryRoot;

// A content server with the product's files: every library is the test component under
// the library's name, the host program a small script.
class InstallerNetTest : public InstallerFixture {
protected:
    void SetUp() override {
        server_.Server().Get(R"(/(.+))",
                             [this](const httplib::Request& req, httplib::Response& res) {
                                 std::lock_guard<std::mutex> guard(mutex_);
                                 // The captured name has no leading slash, so it matches the keys
                                 // used by Serve() and Hits().
                                 const std::string name = req.matches[1];
                                 // Counted before the lookup, so a request for a file that is not
                                 // served counts as well.
                                 ++hits_[name];
                                 auto it = files_.find(name);
                                 if (it == files_.end()) {
                                     res.status = 404;
                                     return;
                                 }
                                 res.set_content(it->second, "application/octet-stream");
                             });
        server_.Server().Post(R"(/(.+))",
                              [this](const httplib::Request& req, httplib::Response& res) {
                                  std::lock_guard<std::mutex> guard(mutex_);
                                  // The target carries the query string. Joined to the body by a
                                  // newline, it lets one comparison check both where a log went
                                  // and what was sent.
                                  posts_.push_back(req.target + "\n" + req.body);
                                  res.set_content("ok", "text/plain");
                              });
        ASSERT_TRUE(server_.Start());
        for (const auto& [name, bytes] : Cabinets()) Serve(name, bytes);
        Serve("Update.txt", "echo updated\n");
        Serve("versionInfo.txt",
              "dim DuzazododizaVersion = \"2,0,0,5\"\n"
              "dim GearscoutVersion = \"2,0,0,5\"\n"
              "dim UpdaterVersion = \"2,0,0,5\"\n"
              "dim PagepaneVersion = \"2,0,0,5\"\n"
              "dim SplashScreenVersion = \"2,0,0,5\"\n"
              "dim HostVersion = \"1,0,0,27\"\n"
              "dim InstallerVersion = \"2,0,0,5\"\n");
    }

    // The product's cabinets, packed once for every test.
    static const std::map<std::string, std::string>& Cabinets() {
        // Built on first use and then shared by the tests. The cabinets are held as bytes in
        // memory, so the temporary folder can go when the lambda returns.
        static const std::map<std::string, std::string> cabinets = [] {
            TempFolder folder;
            // The file is given the member's name before packing, because the installer refuses a
            // cabinet that holds a library of another name.
            auto pack = [&](const std::string& member, const std::string& bytes) {
                const std::string file = folder.Path() + member;
                Write(file, bytes);
                const char* files[] = {file.c_str()};
                EXPECT_TRUE(CreateCabinet(1, files, (file + ".cab").c_str()));
                return Read(file + ".cab");
            };
            std::map<std::string, std::string> packed;
            // The same library bytes go into six cabinets, and only the member names differ.
            const std::string library = Read(KIVORA_TEST_COMPONENT);
            for (const char* lib :
                 {"Roomwright", "Gearscout", "Patchrunner", "Pagepane", "Introcard", "Installer"})
                packed[std::string(lib) + ".dl_"] = pack("lib" + std::string(lib) + ".so", library);
            packed["Kivora.ex_"] = pack("Kivora", "#!/bin/sh\n");
            return packed;
        }();
        return cabinets;
    }
    void Serve(const std::string& name, const std::string& bytes) {
        std::lock_guard<std::mutex> guard(mutex_);
        files_[name] = bytes;
    }
    int Hits(const std::string& name) {
        std::lock_guard<std::mutex> guard(mutex_);
        // A name that was never requested gives 0, since the lookup adds a zero entry.
        return hits_[name];
    }
    void ResetHits() {
        std::lock_guard<std::mutex> guard(mutex_);
        hits_.clear();
    }
    std::string Domain() const { return "http://" + server_.Address() + "/"; }

    template <class T>
    platform::RefPtr<T> Make() {
        platform::RefPtr<T> object;
        // IKVRInstaller gets the installer's factory and any other interface gets the updater's. A
        // test for a third component would need its own branch here.
        auto factory = std::is_same_v<T, IKVRInstaller> ? KVRInstaller::MakeFactory()
                                                        : KVRPatchrunner::MakeFactory();
        EXPECT_EQ(factory->CreateInstance(T::kIid, object.OutParam()), platform::S_OK);
        return object;
    }
    // The version list is read during SetDomain(), so a changed versionInfo.txt has to be served
    // before this call, not between it and the update.
    template <class T>
    platform::RefPtr<T> MakeWithDomain(const std::string& domain) {
        auto object = Make<T>();
        platform::ScopedBstr text(domain.c_str());
        EXPECT_EQ(object->SetDomain(text.Get()), platform::S_OK);
        return object;
    }

    LocalHttpServer server_;
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::map<std::string, int> hits_;
    std::vector<std::string> posts_;
};

// A full install from an empty machine, followed through files, registration, menu entries and the
// uninstall record.
TEST_F(InstallerNetTest, InstallsRegistersAndLeavesEntriesAndTheUpdateScript) {
    auto installer = MakeWithDomain<IKVRInstaller>(Domain());
    EXPECT_EQ(Hits("versionInfo.txt"), 1);
    EXPECT_EQ(installer->InstallAllComponents(), platform::S_OK);

    const std::string folder = ProgramFolder();
    for (const char* file :
         {"libRoomwright.so", "libGearscout.so", "libPatchrunner.so", "libPagepane.so",
          "libIntrocard.so", "Kivora", "Update.bat", "versionInfo.txt", "Roomwright.dl_"})
        EXPECT_TRUE(Exists(folder + "/" + file)) << file;
    EXPECT_FALSE(Exists(folder + "/libInstaller.so"));  // the updater's file
    struct stat info {};
    ASSERT_EQ(stat((folder + "/Kivora").c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);
    EXPECT_EQ(Read(folder + "/Update.bat"), "echo updated\n");

    // Registered: the class is made from an installed library.
    platform::RefPtr<ITestAnswer> answer;
    // The served libraries are one and the same test component, so this shows that registration
    // took place, not which of the libraries answered.
    ASSERT_EQ(platform::CreateInstance(kTestComponentClassId, &answer), platform::S_OK);
    EXPECT_EQ(answer->Answer(), 42);

    EXPECT_NE(Read(MenuFolder() + "/Kivora.desktop").find("Exec=\"" + folder + "/Kivora\"\n"),
              std::string::npos);
    EXPECT_NE(Read(MenuFolder() + "/Uninstall Kivora.desktop")
                  .find("Exec=\"" + folder + "/Kivora\" -u\n"),
              std::string::npos);
    // Starts at 0 so that the value 1 below can only come from the registry.
    double done = 0;
    EXPECT_TRUE(RegistryGetDouble("", "ScutsDone", &done));
    EXPECT_EQ(done, 1.0);
    auto store = platform::RegistryStore::ForCurrentUser();
    auto command = store->GetValue(RegistryRoot::LocalMachine, BaseInstaller::kUninstallKey,
                                   "UninstallString");
    ASSERT_TRUE(command);
    const std::string expected = "\"" + folder + "/Kivora\" -u";
    // The raw value is compared, not the text from GetString(), because the stored data must
    // include the terminating zero. The expected bytes are the command plus one '\0'.
    EXPECT_EQ(std::string(command->data.begin(), command->data.end()),
              expected + std::string(1, '\0'));
    EXPECT_EQ(
        store->GetString(RegistryRoot::LocalMachine, BaseInstaller::kUninstallKey, "DisplayName"),
        "Kivora");
}

TEST_F(InstallerNetTest, ABadCabinetIsNotRegisteredAndTheOthersStillInstall) {
    Serve("Roomwright.dl_", "not a cabinet");
    // From here on the server answers 404 for this cabinet, so the test covers a damaged download
    // and a missing one together.
    files_.erase("Gearscout.dl_");
    auto installer = MakeWithDomain<IKVRInstaller>(Domain());
    // A component that fails does not change the result. A caller that needs to know what was
    // installed cannot learn it from S_OK.
    EXPECT_EQ(installer->InstallAllComponents(), platform::S_OK);
    EXPECT_FALSE(Exists(ProgramFolder() + "/libRoomwright.so"));
    EXPECT_FALSE(Exists(ProgramFolder() + "/libGearscout.so"));
    EXPECT_TRUE(Exists(ProgramFolder() + "/libPagepane.so"));
    EXPECT_TRUE(Exists(ProgramFolder() + "/Kivora"));
}

// A component's cabinet that holds another component's library installs nothing: not
// under its own name, not under the other's.
TEST_F(InstallerNetTest, ACabinetHoldingAnotherComponentIsRefused) {
    // This cabinet is intact and its library could be registered. Only the member name,
    // libPagepane.so instead of libRoomwright.so, gives it away.
    Serve("Roomwright.dl_", Cabinets().at("Pagepane.dl_"));
    // With its own cabinet gone, a libPagepane.so found afterwards could only have come out of the
    // wrong one.
    files_.erase("Pagepane.dl_");
    auto installer = MakeWithDomain<IKVRInstaller>(Domain());
    EXPECT_EQ(installer->InstallAllComponents(), platform::S_OK);
    EXPECT_FALSE(Exists(ProgramFolder() + "/libRoomwright.so"));
    EXPECT_FALSE(Exists(ProgramFolder() + "/libPagepane.so"));
    EXPECT_TRUE(Exists(ProgramFolder() + "/libGearscout.so"));
    // Nothing extracted stays behind either.
    for (const auto& entry : std::filesystem::directory_iterator(ProgramFolder()))
        EXPECT_EQ(entry.path().filename().string().find(".unpack-"), std::string::npos)
            << entry.path();
}

TEST_F(InstallerNetTest, UpdatesOnlyWhatIsOlderOrUnversioned) {
    // Puts the libraries in place first, so that the update below has installed versions to
    // compare with. The request counts of this install are dropped afterwards.
    MakeWithDomain<IKVRInstaller>(Domain())->InstallAllComponents();
    ResetHits();
    // Installed libraries state 2.0.0.5. The editor is offered newer, the probe older, the
    // updater has no record (0.0.0.0); the host's version is the one it stored.
    Serve("versionInfo.txt",
          "dim DuzazododizaVersion = \"2,0,0,6\"\n"
          "dim GearscoutVersion = \"1,9,9,9\"\n"
          "dim PagepaneVersion = \"2,0,0,5\"\n"
          "dim SplashScreenVersion = \"2,0,0,261\"\n"  // wraps to 2.0.0.5
          "dim HostVersion = \"1,0,0,27\"\n");
    RegistrySetString("", "ExeVS", "1,0,0,26");
    EXPECT_EQ(MakeWithDomain<IKVRInstaller>(Domain())->UpdateAllComponents(), platform::S_OK);
    EXPECT_EQ(Hits("Roomwright.dl_"), 1);
    EXPECT_EQ(Hits("Gearscout.dl_"), 0);
    EXPECT_EQ(Hits("Patchrunner.dl_"), 0);
    EXPECT_EQ(Hits("Pagepane.dl_"), 0);
    EXPECT_EQ(Hits("Introcard.dl_"), 0);
    EXPECT_EQ(Hits("Kivora.ex_"), 1);

    // Without "ExeVS" the host program is always fetched again.
    ResetHits();
    // Stands in for the host's own start, which stores its version. Stored and offered are now
    // equal, so no fetch is expected.
    RegistrySetString("", "ExeVS", "1,0,0,27");
    MakeWithDomain<IKVRInstaller>(Domain())->UpdateAllComponents();
    EXPECT_EQ(Hits("Kivora.ex_"), 0);
    // Removes the stored version together with the other settings. The count is still 0 at this
    // point, so the 1 expected below belongs to the last update alone.
    RegistryDeleteKey("");
    MakeWithDomain<IKVRInstaller>(Domain())->UpdateAllComponents();
    EXPECT_EQ(Hits("Kivora.ex_"), 1);
}

TEST_F(InstallerNetTest, ShortcutsAreMadeOnceOnly) {
    // This is the mark that a first install leaves behind. With it set, the menu entries are
    // skipped while the components are still installed.
    RegistrySetDouble("", "ScutsDone", 1.0);
    MakeWithDomain<IKVRInstaller>(Domain())->InstallAllComponents();
    EXPECT_FALSE(Exists(MenuFolder() + "/Kivora.desktop"));
    EXPECT_TRUE(Exists(ProgramFolder() + "/libRoomwright.so"));
}

TEST_F(InstallerNetTest, WithoutAUsableDomainNothingIsFetchedAndAllAnswersSucceed) {
    // One domain is empty and the other is too long: 7 characters of scheme, 300 of host and a
    // slash make 308.
    for (const std::string& domain : {std::string(), "http://" + std::string(300, 'h') + "/"}) {
        auto installer = Make<IKVRInstaller>();
        platform::ScopedBstr text(domain.c_str());
        EXPECT_EQ(installer->SetDomain(text.Get()), platform::S_OK);
        EXPECT_EQ(installer->InstallAllComponents(), platform::S_OK);
        EXPECT_EQ(installer->UpdateAllComponents(), platform::S_OK);
        // Starts at -1, so that the 0 checked below proves the getter wrote its answer.
        int32_t complete = -1;
        EXPECT_EQ(installer->get_InstallationIsComplete(&complete), platform::S_OK);
        EXPECT_EQ(complete, 0);
    }
    // A null string is accepted like an unusable domain and also reports success.
    EXPECT_EQ(Make<IKVRInstaller>()->SetDomain(nullptr), platform::S_OK);
    EXPECT_FALSE(Exists(ProgramFolder() + "/libRoomwright.so"));
    EXPECT_EQ(Hits("versionInfo.txt"), 0);
}

// A property bag holding one "Domain".
class DomainBag final : public platform::IPropertyBag {
public:
    explicit DomainBag(std::string domain) : domain_(std::move(domain)) {}
    platform::HRESULT QueryInterface(const platform::Guid&, void**) override {
        return platform::E_NOINTERFACE;
    }
    // The bag lives on the test's stack, so its reference count is a constant and Release() never
    // deletes it. It must outlive every pointer handed out, which holds here because it stays in
    // scope until the test ends.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    platform::HRESULT Read(const char* name, platform::VARIANT* value) override {
        if (std::string(name) != "Domain") return platform::E_INVALIDARG;
        platform::SetVariantUtf8(value, domain_.c_str());
        return platform::S_OK;
    }

private:
    std::string domain_;
};

// The updater and the installer divide the work: the installer leaves libInstaller.so alone, and
// the updater brings that file but not the editor's library.
TEST_F(InstallerNetTest, TheUpdaterReplacesTheInstallerFromItsStartValues) {
    auto updater = Make<IKVRPatchrunner>();
    platform::RefPtr<platform::IPersistPropertyBag> persist;
    ASSERT_EQ(updater->QueryInterface(platform::IPersistPropertyBag::kIid, persist.OutParam()),
              platform::S_OK);
    DomainBag bag(Domain());
    // Loading the start values has the same effect as SetDomain(): the domain is taken from the
    // bag and the version list is fetched at once.
    EXPECT_EQ(persist->Load(&bag), platform::S_OK);
    EXPECT_EQ(Hits("versionInfo.txt"), 1);
    EXPECT_EQ(updater->UpdateAllComponents(), platform::S_OK);
    EXPECT_TRUE(Exists(ProgramFolder() + "/libInstaller.so"));
    EXPECT_FALSE(Exists(ProgramFolder() + "/libRoomwright.so"));
    // The updater's log is closed after an update: the log is marked as ended cleanly.
    EXPECT_EQ(Read(platform::TemporaryFolder() + "Kivora_Trace.txt").substr(0, 7), "NO_POST");
}

// The log an earlier start left unclean is sent once, as the host's start makes the
// updater and then the installer: one of theirs by them, the editor's by no one of them
// (the editor keeps it aside and sends it itself).
TEST_F(InstallerNetTest, AnUncleanEarlierLogIsPostedOnceAndTheEditorsIsLeftToTheEditor) {
    // An editor's log is told apart by its content, since the three kinds share one file name.
    // This one names the editor as its component and must survive byte for byte.
    const std::string editors =
        "12/13/26 14:48:11 CompID : Duzazododiza v.1,1,0,48 0.0004 \n 14:52:00 DESTROY 0.0008 \n";
    struct Case {
        const char* name;
        std::string log;
        bool posted;
    };
    // The clean log has a zero byte in the middle, so its length is given explicitly: 7 for
    // NO_POST, 1 for the zero and 4 for the rest make 12. Without the length the string would end
    // after NO_POST.
    const Case cases[] = {
        {"the installer's", "crashed run\n", true},
        {"the updater's", "07/01/26 10:00:00 CompID : Updater v.1,0,0,18\n", true},
        {"the editor's", editors, false},
        {"a clean one", std::string("NO_POST\0 ok\n", 12), false},
    };
    // The objects below never get a domain, so the server's address and the user for the post have
    // to come from the registry.
    RegistrySetString("", "address", server_.Address().c_str());
    RegistrySetString("", "UID", "77");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        // Points the temporary folder at a fresh one for each case, so no log is carried over.
        // Declared after the folder, it restores the variable before the folder is removed.
        ScopedEnv env("TMPDIR", tmp.Path());
        {
            std::lock_guard<std::mutex> guard(mutex_);
            posts_.clear();
        }
        Write(tmp.Path() + "Kivora_Trace.txt", c.log);
        // The order is that of a host start. Each object is released at the end of its statement,
        // and the single post expected below shows that the second one does not send the log
        // again.
        Make<IKVRPatchrunner>();
        Make<IKVRInstaller>();
        // Taken only after both objects are made. The POST handler needs the same mutex, so
        // holding it earlier would block the upload.
        std::lock_guard<std::mutex> guard(mutex_);
        if (c.posted) {
            ASSERT_EQ(posts_.size(), 1u);
            // The target names the log and the user, and the body has to be the complete log as it
            // was written.
            EXPECT_EQ(posts_[0],
                      "/kvrQueryEntrance.aspx?errPost=1&userID=77&filename=Kivora_Trace.txt\n" +
                          c.log);
            EXPECT_FALSE(Exists(tmp.Path() + "Kivora_Trace.err")) << "kept after it was sent";
        } else {
            EXPECT_TRUE(posts_.empty());
        }
        // The editor's log waits for the editor, as it was.
        EXPECT_EQ(Exists(tmp.Path() + "Kivora_Trace.err"), c.log == editors);
        if (c.log == editors) EXPECT_EQ(Read(tmp.Path() + "Kivora_Trace.err"), editors);
    }
}

}  // namespace
