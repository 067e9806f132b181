#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "model/Group.h"
#include "model/Model.h"
#include "model/Part.h"
#include "model/SubObject.h"
#include "platform/DragDrop.h"
#include "render/Window.h"
#include "support/ContentServer.h"
#include "support/HeldServer.h"
#include "support/HostKeys.h"
#include "support/LiveControl.h"
#include "support/PlanStreams.h"
#include "support/SeatGeometry.h"
#include "support/TempFolder.h"
#include "support/TraceLogTail.h"

// A chair's seat is a sub-object whose piece (a velvet cushion) comes from the content
// server. Undo, redo, Duplicate and Paste read a model's keys on the editor's thread with
// the render lock held; a piece not cached yet is fetched while the editor goes on.
namespace piece_on_its_way_net_test {
namespace {

constexpr char kPiecePath[] = "/3d/velvet.3c_";

using seat_geometry::Bytes;

// A chair of the server's "3d/chair.3c_" whose seat names `piece`, standing at x before
// the camera.
Model* AddChair(BaseControl& control, const std::string& domain, const std::string& piece, double x,
                bool selected) {
    KeyDataList keys;
    keys.AddString("URL", domain + "3d/chair.3c_");
    keys.AddSublist("SubObjectList")->AddSublist("Seat")->AddString("SubObjectURL", piece);
    auto* model = new Model;
    model->LoadDecompressedFile(keys, true);
    RenderLockScope hold(control);
    model->SetPosition(Vector(x, 0, -100));
    if (selected) model->SetSelected(true);
    control.scene.Append(model);
    return model;
}

// The seat of every chair in the scene (in groups too), by what it shows: the number of
// its parts (the chair's own seat has one, the velvet piece two) and the piece it names.
struct Seat {
    uint32_t parts;
    std::string piece;
};

std::vector<Seat> Seats(BaseControl& control) {
    std::vector<Seat> seats;
    RenderLockScope hold(control);
    std::function<void(LinkedList&)> walk = [&](LinkedList& list) {
        for (LinkedListObject* node = list.GetHead(); node; node = node->GetNext()) {
            if (auto* group = dynamic_cast<Group*>(node)) {
                walk(group->GetMembers());
            } else if (auto* model = dynamic_cast<Model*>(node)) {
                SubObject finder("Seat");
                int counter = 0;
                if (SubObjectPart* seat = finder.FindSectionPart(model->GetParts(), 0, counter))
                    seats.push_back({seat->GetMembers().GetCount(), seat->GetSubObjectURL()});
            }
        }
    };
    walk(control.scene);
    return seats;
}

// How the server answers the piece in the end.
enum class Answer { kGiven, kNeverGiven };

struct Path {
    const char* name;
    // Before the piece is held: what leads up to the step (its record, the clipboard).
    std::function<void(CDuzazododiza&)> before;
    // The step on the editor's thread whose keys name the piece.
    std::function<void(CDuzazododiza&)> step;
};

const Path kPaths[] = {
    {"Duplicate", [](CDuzazododiza&) {}, [](CDuzazododiza& c) { PressCtrlKey(c, 'D'); }},
    {"Paste", [](CDuzazododiza& c) { c.Copy(); }, [](CDuzazododiza& c) { c.Paste(); }},
    // The group cut and brought back.
    {"Undo", [](CDuzazododiza& c) { c.Cut(); }, [](CDuzazododiza& c) { PressCtrlKey(c, 'Z'); }},
    // A copy made and taken back, then made again.
    {"Redo",
     [](CDuzazododiza& c) {
         PressCtrlKey(c, 'D');
         DownloadsEnded();
         PressCtrlKey(c, 'Z');
     },
     [](CDuzazododiza& c) { PressCtrlKey(c, 'Y'); }},
};

void PrintTo(const Path& path, std::ostream* out) {
    *out << path.name;
}

void PrintTo(Answer answer, std::ostream* out) {
    *out << (answer == Answer::kGiven ? "given" : "never given");
}

class PieceOnItsWayNetTest : public ::testing::TestWithParam<std::tuple<Path, Answer>> {};

// While the piece is on its way, the step has come back, the views go on drawing and a
// message to the control's window is handled; the chairs it made show their own seats
// meanwhile. The piece arrives later and every chair shows it; or the server never gives
// it, and the new chairs keep their own seats whole, with a trace line that says so. Either
// way every chair's keys name the piece, as a plan saved then shows.
TEST_P(PieceOnItsWayNetTest, TheEditorGoesOnWhileAPieceIsOnItsWay) {
    const Path& path = std::get<0>(GetParam());
    const Answer answer = std::get<1>(GetParam());
    ContentServer packer;  // the test's own download cache, and the cabinets
    HeldServer server(kPiecePath, packer.Cabinet("velvet.geo", Bytes(seat_geometry::Velvet())));
    server.Serve("/3d/chair.3c_", packer.Cabinet("chair.geo", Bytes(seat_geometry::Chair())));
    ASSERT_TRUE(server.Start());
    const std::string piece = server.Domain() + (kPiecePath + 1);
    LiveControl live(64, 48, server.Domain());
    ASSERT_TRUE(live.PumpUntilRunning());
    CDuzazododiza& control = *live.control;

    // Two chairs with the piece on their seats, grouped (a group's members are read at
    // once by each of the steps), while the server answers at once.
    server.Release();
    for (double x : {-30.0, 30.0}) AddChair(control, server.Domain(), piece, x, true);
    ASSERT_TRUE(DownloadsEnded());
    control.CreateGroup();
    path.before(control);
    ASSERT_TRUE(DownloadsEnded());
    const std::vector<Seat> before = Seats(control);
    for (const Seat& seat : before) ASSERT_EQ(seat.parts, 2u) << "a chair without its piece";

    // From now on the piece has to be fetched again, and the server holds it.
    packer.ForgetCachedDownloads();
    server.Hold();
    const int asked = server.Asked();
    TraceLogTail trace;
    ASSERT_TRUE(server.ComesBack([&] { path.step(control); }))
        << path.name << " waited for the piece with the editor stopped";

    ASSERT_TRUE(server.WaitUntilAsked(asked + 1)) << "the piece was not asked for";
    EXPECT_TRUE(live.WaitForPasses(2)) << "the views stopped drawing";
    EXPECT_TRUE(live.AnswersAMessage()) << "a message went unhandled";
    const std::vector<Seat> meanwhile = Seats(control);
    ASSERT_GE(meanwhile.size(), 2u);
    size_t own = 0;
    for (const Seat& seat : meanwhile) {
        EXPECT_GE(seat.parts, 1u) << "an empty seat";
        if (seat.piece.empty()) ++own;
    }
    EXPECT_EQ(own, 2u) << "the chairs the step made";

    if (answer == Answer::kGiven)
        server.Release();
    else
        server.Refuse();
    ASSERT_TRUE(DownloadsEnded());
    const std::vector<Seat> after = Seats(control);
    ASSERT_EQ(after.size(), meanwhile.size());
    size_t withPiece = 0;
    for (const Seat& seat : after) {
        if (seat.piece == piece && seat.parts == 2u)
            ++withPiece;
        else
            EXPECT_EQ(seat.parts, 1u) << "a seat neither its own nor the piece";
    }
    if (answer == Answer::kGiven) {
        EXPECT_EQ(withPiece, after.size()) << "the piece did not show";
    } else {
        EXPECT_EQ(withPiece, after.size() - 2) << "the new chairs lost their seats";
        EXPECT_TRUE(trace.Contains("could not be had")) << trace.Text();
    }
    // Whether it came or not, the piece is every chair's choice: the plan saved now names
    // it for each (and a piece never given is asked for again when the plan is read).
    TempFolder folder;
    std::string saved;
    {
        RenderLockScope hold(control);
        saved = plan_streams::Save(control, folder.Path() + "Chairs.kvp");
    }
    const std::vector<std::string> plan = plan_streams::WholePlan(saved);
    const std::string named = "/SubObjectList/Seat/SubObjectURL=" + piece;
    const auto naming = std::count_if(plan.begin(), plan.end(), [&](const std::string& line) {
        return line.size() > named.size() &&
               line.compare(line.size() - named.size(), named.size(), named) == 0;
    });
    EXPECT_EQ(static_cast<size_t>(naming), after.size()) << "chairs whose saved keys name the piece";
    // Nothing holds a lock the views want.
    EXPECT_TRUE(live.WaitForPasses(2));
    RenderLockScope hold(control);
    control.scene.DeleteAll();
}

// The models' sub-object entries of a plan saved now, flattened with a line for each
// sublist too (an empty material is a material a reader counts).
std::vector<std::string> SubObjectEntries(BaseControl& control, const std::string& path) {
    std::string saved;
    {
        RenderLockScope hold(control);
        saved = plan_streams::Save(control, path);
    }
    KeyDataList plan;
    EXPECT_TRUE(plan_streams::ReadPlan(saved, plan));
    std::vector<std::string> entries;
    std::function<void(const KeyDataList&, const std::string&)> flatten =
        [&](const KeyDataList& list, const std::string& at) {
            for (const BaseKeyDataElement* m = list.GetFirstMember(); m; m = m->GetNextMember()) {
                const std::string name = at + "/" + m->Name();
                if (m->IsElement()) {
                    entries.push_back(name + "=" + static_cast<const KeyDataElement*>(m)->Value());
                } else {
                    entries.push_back(name + "/");
                    flatten(*static_cast<const KeyDataSublist*>(m)->GetChildren(), name);
                }
            }
        };
    flatten(plan, "");
    std::erase_if(entries, [](const std::string& line) {
        return line.find("/Model/SubObjectList/") == std::string::npos;
    });
    return entries;
}

// Which piece the server holds back: the one undo gives back or the one redo does.
enum class Back { kUndo, kRedo };

class PieceSwappedNetTest : public ::testing::TestWithParam<std::tuple<Back, Answer>> {};

// A chair's cushion swapped for a velvet seat dropped from the catalogue, then the swap
// undone (or undone and redone) while the piece it gives back is fetched anew from a server
// that holds it: the chair names that piece as it did before the swap (after it), and once
// the piece is in, or could not be had, still does. The step's record, which also names what
// its reading takes away (the other piece's materials), gives the chair nothing of that.
TEST_P(PieceSwappedNetTest, AChairNamesThePieceAStepGivesBackAsItDidBefore) {
    const Back back = std::get<0>(GetParam());
    const Answer answer = std::get<1>(GetParam());
    ContentServer packer;  // the test's own download cache, and the cabinets
    const GeometryFile cushion = seat_geometry::Cushion();
    const GeometryFile velvet = seat_geometry::Velvet();
    const std::string held = back == Back::kUndo ? "cushion" : "velvet";
    const std::string other = back == Back::kUndo ? "velvet" : "cushion";
    const GeometryFile& heldGeometry = back == Back::kUndo ? cushion : velvet;
    const GeometryFile& otherGeometry = back == Back::kUndo ? velvet : cushion;
    HeldServer server("/3d/" + held + ".3c_", packer.Cabinet(held + ".geo", Bytes(heldGeometry)));
    server.Serve("/3d/" + other + ".3c_", packer.Cabinet(other + ".geo", Bytes(otherGeometry)));
    server.Serve("/3d/chair.3c_", packer.Cabinet("chair.geo", Bytes(seat_geometry::Chair())));
    KeyDataList item;
    seat_geometry::SeatPiece(item, "3d/velvet.3c_");
    server.Serve("/velvet.3c_", packer.TreeCabinet(item));
    ASSERT_TRUE(server.Start());
    LiveControl live(64, 48, server.Domain());
    ASSERT_TRUE(live.PumpUntilRunning());
    CDuzazododiza& control = *live.control;
    TempFolder folder;
    const std::string planPath = folder.Path() + "Chair.kvp";

    // The chair with its cushion, while the server answers at once.
    server.Release();
    Model* model = AddChair(control, server.Domain(), server.Domain() + "3d/cushion.3c_", 0, false);
    ASSERT_TRUE(DownloadsEnded());
    ASSERT_TRUE(live.WaitForPasses(2));
    // The velvet seat dropped on the chair where the view shows it.
    Window& view = *control.mainWindow;
    platform::ScreenPoint onChair{-1, -1};
    {
        RenderLockScope hold(control);
        for (int y = 1; y < 47 && onChair.x < 0; ++y)
            for (int x = 1; x < 63 && onChair.x < 0; ++x)
                if (view.ProcessSelectionBuffer(x, y) >= 1 && view.GetPickedObject(0) == model) {
                    view.ClientToScreen(x, y);
                    onChair = {x, y};
                }
    }
    ASSERT_GE(onChair.x, 0) << "no point of the view picks the chair";
    const std::vector<std::string> withCushion = SubObjectEntries(control, planPath);
    const uint64_t groups = control.GetUndoList().ClosedGroups();
    auto link = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
    link->SetText("x?" + server.Domain() + "velvet.3c_?");
    platform::PlayDrag(live.window, link.Get(), {onChair});
    ASSERT_TRUE(LiveControl::PumpUntil([&] {
        RenderLockScope hold(control);
        return control.GetUndoList().ClosedGroups() > groups;
    })) << "the drop made no undo step";
    ASSERT_TRUE(DownloadsEnded());
    const std::vector<std::string> withVelvet = SubObjectEntries(control, planPath);
    ASSERT_NE(withVelvet, withCushion) << "the drop did not swap the seat";
    if (back == Back::kRedo) {
        PressCtrlKey(control, 'Z');
        ASSERT_TRUE(DownloadsEnded());
    }

    // The piece the step gives back is fetched anew, and the server holds it.
    packer.ForgetCachedDownloads();
    server.Hold();
    const int asked = server.Asked();
    PressCtrlKey(control, back == Back::kUndo ? 'Z' : 'Y');
    ASSERT_TRUE(server.WaitUntilAsked(asked + 1)) << "the piece was not asked for";
    const std::vector<std::string>& expected = back == Back::kUndo ? withCushion : withVelvet;
    EXPECT_EQ(SubObjectEntries(control, planPath), expected) << "while the piece is on its way";
    if (answer == Answer::kGiven)
        server.Release();
    else
        server.Refuse();
    ASSERT_TRUE(DownloadsEnded());
    EXPECT_EQ(SubObjectEntries(control, planPath), expected) << "once the piece was answered";
    EXPECT_TRUE(live.WaitForPasses(2));
    RenderLockScope hold(control);
    control.scene.DeleteAll();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PieceSwappedNetTest,
    ::testing::Combine(::testing::Values(Back::kUndo, Back::kRedo),
                       ::testing::Values(Answer::kGiven, Answer::kNeverGiven)),
    [](const ::testing::TestParamInfo<std::tuple<Back, Answer>>& info) {
        return std::string(std::get<0>(info.param) == Back::kUndo ? "Undone" : "Redone") +
               (std::get<1>(info.param) == Answer::kGiven ? "PieceArrives" : "PieceNeverGiven");
    });

INSTANTIATE_TEST_SUITE_P(
    EditorSteps, PieceOnItsWayNetTest,
    ::testing::Combine(::testing::ValuesIn(kPaths),
                       ::testing::Values(Answer::kGiven, Answer::kNeverGiven)),
    [](const ::testing::TestParamInfo<std::tuple<Path, Answer>>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Answer::kGiven ? "Arrives" : "NeverGiven");
    });

}  // namespace
}  // namespace piece_on_its_way_net_test
