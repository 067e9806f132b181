#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/E2EPictures.h"
#include "support/E2EProgram.h"
#include "support/E2EScreen.h"

class UndoableObject;
class WallScene;

// The base of every end-to-end scenario: a person's state, the content server, the
// real program started from its program folder, and the display it shows on. A
// scenario drives the program only through the X server (pointer, keys, the window
// manager's close) and judges only what the program did: files it saved, windows it
// showed, pixels on the screen. When a scenario fails, a picture of the screen, the
// program's trace logs and its output are kept in a folder named after it (the path is
// printed).
//
// Starting from nothing (setup, sign-in, install, probe, splash) takes long; a scenario
// that does not test that starts from a state made once by such a first run and kept
// in the build tree (made again when the built components change).
namespace e2e {

// Whether a line of the plan's stream holds `text`.
bool Holds(const PlanFile& plan, const std::string& text);

// What a drag out of another program came to, as that program heard it at its end.
enum class DropHeard { kNothing, kTaken, kRefused };
// Names it in a failure's message.
void PrintTo(DropHeard heard, std::ostream* out);

class Scenario : public ::testing::Test {
protected:
    // The longest the program may take to show its main window, and any step after.
    static constexpr Ms kStartTime{240000};
    static constexpr Ms kStepTime{60000};

    void SetUp() override;
    void TearDown() override;

    // ---- the program ----------------------------------------------------------------

    // A first run from nothing: setup, the program's start, the sign-in dialog filled in
    // by keys and clicks ("Don't show this dialog again" ticked), then the install, the
    // probe and the splash; true once the main window shows the running editor.
    bool FirstRun();
    // Starts the program on the state of a first run (made now when there is none) with
    // the arguments, waits for the running editor and for the splash to go, and closes
    // the tip of the day (unless told to leave it).
    bool Start(const std::vector<std::string>& arguments = {}, bool closeTip = true);
    // Waits until the program's splash has gone (false, and a failure, when it stays).
    bool SplashGone();
    // Starts the program again on the current state (after it ended).
    bool StartAgain(const std::vector<std::string>& arguments = {}, bool closeTip = true);
    // Waits for the program to end; true with exit code 0 within the time.
    bool EndsCleanly(Ms timeout = kStepTime);
    // File > Exit, not keeping the plan (No to the question about changes, when it
    // shows within a few seconds); true once the program ended cleanly.
    bool ExitWithoutSaving();
    int Pid() const { return program_ ? program_->Pid() : 0; }
    State& PersonState() { return state_; }
    Site& ContentSite() { return Site::Shared(); }

    // ---- what shows -------------------------------------------------------------------

    // The main window (largest window of the program titled "Kivora" or "Kivora -- ...").
    XWindow MainWindow() const;
    // The editor's view and the directory pane inside the main window, as laid out
    // (the pane is 290 pixels wide at the right, the splitter 7 pixels before it).
    Rect ViewArea() const;
    Rect PaneArea() const;
    // A point of the view given as shares of its width and height.
    int ViewX(double share) const;
    int ViewY(double share) const;
    // Waits until the view shows the running editor (its status bar drawn), not the
    // wait screen.
    bool WaitForRunningView(Ms timeout = kStepTime);
    // Waits until the plan of this name (as the title shows it: "room" for room.kvp) is
    // open and its load has ended: the title names it, the program has handled it and
    // the view shows the running editor, not the wait screen of a load.
    bool WaitForOpenedPlan(const std::string& name, Ms timeout = kStepTime);
    // Waits until the main window's title names the plan ("Kivora -- room").
    bool WaitForTitle(const std::string& plan, Ms timeout = kStepTime) const;
    // Waits until the program says it has handled everything sent to it so far: its
    // queue empty and every window drawn and painted as that left it (see
    // Screen::WaitHandled); false, and a failure, when it does not within the time.
    bool Handled(Ms timeout = kStepTime);
    // The same asked through another window of the program (a box, a dialog).
    bool Handled(const XWindow& window, Ms timeout = kStepTime);
    // Waits until the program has handled what it was sent and the view shows it.
    void Settle();
    // Does something to the view (false when that failed) and waits until the program
    // has handled it; true when the view shows a change then (or a few seconds later,
    // for what follows on the program's own threads).
    bool Changing(const std::function<bool()>& act);
    // Picks a view of the View menu ("Blueprint") and waits until the program has handled
    // it; true when the view changed.
    bool ShowView(const std::string& item);
    // Waits for a window of the program with this title; empty when none shows in time.
    XWindow WaitForWindow(const std::string& title, Ms timeout = kStepTime) const;
    // Whether a window of the program with this title shows now.
    bool Showing(const std::string& title) const;
    // A window of the program with this title that is not the main window (a message
    // box titled "Kivora", say); empty when none shows in time or the program ends first
    // (after File > Exit, say, where a box asks about changes only when there are some).
    XWindow WaitForBox(const std::string& title, Ms timeout = kStepTime) const;
    // A question titled `title` that shows within the time (windows of a pixel or two,
    // which the program keeps for itself, and the main window are not questions).
    XWindow WaitForQuestion(const std::string& title, Ms timeout = kStepTime) const;
    // Closes the tip of the day (with the window manager's close) if it shows within the
    // time; true when it is gone afterwards.
    bool CloseTip(Ms timeout);
    // Answers the editor's question of a new person's first start, whether web pages may
    // drag content into it, with Yes (and the note that follows with OK) when it shows
    // within the time; true when neither is left.
    bool AllowDropsFromPages(Ms timeout);
    // Declines the editor's offer of hints for slow drawing (a box it may show on a busy
    // machine) when it shows now; true when none is left.
    bool CloseHints();
    // Answers what a new person's first start shows over the editor, as the start and a
    // busy machine bring it: the question about drops (allowed), the tip that follows it
    // (closed) and the hints for slow drawing (declined), each as it shows, until the
    // question has been answered, the tip closed and nothing is left; false when that
    // takes longer than the time.
    bool SettleFirstStart(Ms timeout);

    // ---- acting as a person -------------------------------------------------------------

    // Opens a title of the editor's drawn menu bar with a click and picks the item with
    // another (the item's text as the menu shows it, without its shortcut: "Save As...").
    // With `subItem`, `item` opens a menu of its own beside it, and `subItem` of that is
    // picked. False, with a picture kept, when the menu or the item did not show.
    bool ChooseMenuItem(const std::string& title, const std::string& item,
                        const std::string& subItem = "");
    // Opens the object menu with a right click at (x, y) and picks item `row` of its
    // `rows` items (separators not counted); with `subRow`, that item opens a menu of
    // its own beside it (of `subRows` items) and item `subRow` of that is picked. False,
    // with a picture kept, when a menu did not show with that many items.
    bool ChooseFromMenuAt(int x, int y, int row, int rows, int subRow = -1, int subRows = 0);
    // The menu a right click at (x, y) opens, once it shows; none when it did not.
    XWindow OpenMenuAt(int x, int y);
    // Opens the object menu with a right click at (x, y) and picks with a click the item
    // `fromEnd` rows above its last one, once its items are drawn and hold still. False,
    // with a picture kept, when no menu showed or it has too few items. With `rows`, the
    // menu meant has that many items: a menu of another count (the click met something
    // else, such as the view beside a small object) is closed again and false answered
    // without a failure, for the caller to look again and retry.
    bool ChooseFromMenuEndAt(int x, int y, int fromEnd = 0, int rows = 0);
    // Clicks into the view (an empty spot near its bottom left), as a person does before
    // typing shortcuts.
    void ClickIntoView();
    // Clicks the directory pane's button of its first wizard, the cottage (the wizards
    // stand last in the pane, one band of ink each), once the pane holds still; with
    // `viewBefore`, a picture of the view is taken just before the click. False when the
    // pane did not hold still or shows no wizards.
    bool ClickCottage(Image* viewBefore = nullptr);
    // A stroke of the pointer with the button held, then the view drawn again.
    void Stroke(int x0, int y0, int x1, int y1);
    // A stroke of the tool in hand, looked at as a person looks for what they drew: where
    // the view shows `colour` afterwards (see WaitForColour). The hints that slow frames
    // bring may come as the stroke begins and take it, or stand over what it drew: they
    // are declined, and only then, when nothing shows once they are gone, the stroke is
    // drawn once more. A stroke that shows nothing fails, naming what stands over the view.
    Region StrokeUntilSeen(int x0, int y0, int x1, int y1, bool (*colour)(const uint8_t*));
    // Four strokes of the wall tool (chosen with its key, W) around the area of the view,
    // from its top left corner clockwise: a room, which gets its floor as it closes.
    void DrawRoomWalls(const Rect& room);
    // Build > Draw Floor, then a stroke of the mouse from one corner to the other; true
    // once the program has handled it and the view shows it.
    bool DrawFloor(int x0, int y0, int x1, int y1);
    // A drag and drop as a hand makes it, from (x0, y0) to (x1, y1): pressed, moved there
    // in steps, resting over the target for a few moves, each until the program has
    // handled it (what is dragged comes into the scene while it moves), let go, and the
    // drop handled. `resting`, when given, is called while the pointer rests over the
    // target, just before the button is let go.
    void DragAndLetGo(int x0, int y0, int x1, int y1, const std::function<void()>& resting = {});
    // Drags a picture of the directory pane (a file of the site's catalogue thumbnails:
    // "chair.png") to a point of the view with DragAndLetGo. False when the pane shows no
    // such picture.
    bool DragFromPane(const std::string& picture, int x, int y,
                      const std::function<void()>& resting = {});
    // The middle of a picture of the directory pane on the screen, once the pane shows it;
    // false (with a failure) when it does not.
    bool FindInPane(const std::string& picture, int* x, int* y);
    // Drags the file out of a file manager's window (a program of its own, over the
    // directory pane) to (x, y) in the view, as a hand does, and lets go; the window goes
    // after the drop. False when the window did not show.
    bool DragFileFromFileManager(const std::string& file, int x, int y);
    // Drags items out of another program's window (over the directory pane) to (x, y) in
    // the view and lets go: files of a file manager (absolute paths, several in one drag),
    // or a page's address as a browser's dragged link. Nothing waits on the program's word
    // that it has handled the moves (a program that waits for the server gives it only
    // once that has answered); what the drop came to is what the window's program heard
    // when the drag ended. The window goes after.
    DropHeard DragOutOfAnotherProgram(const std::vector<std::string>& items, int x, int y);
    // Picks the wall at (x, y) with a click, chooses Properties from its menu (a right
    // click) and types `thickness` into the dialog's thickness field, then Enter; true
    // once the dialog has gone. A step that fails says which.
    bool TypeWallThickness(int x, int y, const std::string& thickness);
    // Answers a save dialog: types the name (a full path or a name for the folder the
    // dialog shows; none keeps the name and folder it suggests) and takes it with the
    // dialog's button; true once the dialog has gone.
    bool AnswerSaveDialog(const std::string& name);
    // Answers an open dialog: types the path into its location field and presses Enter
    // (or its Open button when Enter only completed the path); true once it has gone.
    bool AnswerOpenDialog(const std::string& path);
    // Clicks button `index` of the `count` buttons of a message box, where GTK puts them:
    // side by side, in order, at the box's foot.
    void ClickButton(const XWindow& box, int index, int count);
    // Presses a button of a message box or dialog by its position: the dialog's keys
    // (Return answers its default button, Escape cancels).
    bool AnswerWithKey(const XWindow& dialog, const std::string& key);
    // Answers the box that asks for a new text's words ("Kivora Text"): types them and
    // presses Enter; true once the box has gone, false (saying why) when it never showed.
    bool EnterTextWords(const std::string& words);

    // ---- results ----------------------------------------------------------------------

    // Where the view shows pixels of a colour (screen coordinates), once it shows more
    // than 400 of them; the last reading when it never does.
    Region WaitForColour(bool (*colour)(const uint8_t*), Ms timeout = kStepTime);
    // The changed pixel nearest the middle of those that changed between two pictures of
    // the view (see e2e::ChangedSpot), in screen coordinates.
    bool ChangedSpot(const Image& before, const Image& after, int* x, int* y, long least = 50,
                     const std::function<bool(const uint8_t*)>& only = {});

    // Waits until the left part of the status bar shows these words, and only them (as
    // the bar writes them; see ShowsWords); false, with a picture kept, when it does not
    // within the time.
    bool StatusBarSays(const std::string& words, Ms timeout = kStepTime);
    // Waits until the file exists and its size has held still; true when it did.
    bool WaitForFile(const std::string& path, Ms timeout = kStepTime) const;
    // The path of a plan of this name ("room": room.kvp) in the person's documents, and
    // in the scenario's folder of pictures and logs.
    std::string Plan(const std::string& name) const;
    std::string ArtifactPlan(const std::string& name) const;
    // Where the plans a person made before this start are kept (in the build tree).
    std::string EarlierPlan(const std::string& name) const;
    // Writes a plan a person made before into `path`: the program's own empty plan (its
    // lights, views and settings; saved by the running program once per build tree) with
    // the objects `make` builds in a scene of the editor's own objects, made by this
    // process without showing anything (a terrain among them takes the place of the
    // empty plan's). True once written (a failure says why).
    bool WriteEarlierPlan(const std::string& path,
                          const std::function<std::vector<UndoableObject*>(WallScene&)>& make);
    // Such a plan with one wall along x, magenta, standing on a yellow floor on the
    // ground floor's level. The wall stands beyond the point the first view looks at,
    // where no line of sight cuts it away.
    bool WriteWallAndFloorPlan(const std::string& path);
    // Saves the plan into `path` with File > Save As; answers the plan read back once
    // `wanted` holds for it (the last reading when it never does; nothing read when the
    // menu or the dialog failed).
    PlanFile SaveAsPlan(const std::string& path,
                        const std::function<bool(const PlanFile&)>& wanted);
    // Saves the plan with Ctrl+S (the `first` time into `path` through the save dialog)
    // and reads it back likewise.
    PlanFile SaveByKeys(const std::string& path, bool first,
                        const std::function<bool(const PlanFile&)>& wanted);
    // Waits until the plan file reads whole and `wanted` holds for it; answers the last
    // reading.
    PlanFile WaitForPlan(const std::string& path, const std::function<bool(const PlanFile&)>& wanted,
                         Ms timeout = kStepTime) const;
    // Keeps a picture of the screen under this name in the failure folder (also when
    // the scenario passes).
    void KeepShot(const std::string& name);
    std::string ArtifactsFolder() const;

    Screen screen_;
    Built built_ = Built::FromBuild();
    // The person's state: a folder of this process's own, so that scenarios of one build
    // tree run side by side (removed after a scenario that passed).
    State state_{built_.work + "state-" + std::to_string(getpid())};
    std::unique_ptr<Program> program_;
    int shots_ = 0;

private:
    // Points at a menu's item (its rows within the menu's picture) and waits until it
    // shows lit: unlike `unlit` when given (its row as it showed before the pointer came
    // near), else unlike its row before the move.
    void PointAtItem(const XWindow& menu, std::pair<int, int> rows, int x,
                     const Image* unlit = nullptr);
    static Rect ItemRow(const XWindow& menu, std::pair<int, int> rows);
    // The menu that an item of `menu` opens beside it (over its right half or further
    // right), once it shows; empty when none shows in time.
    XWindow WaitForMenuBeside(const XWindow& menu);
    // The rows of a menu's picture that carry an item, once it shows `items` of them (or
    // as it shows after a few seconds); `menu` is brought up to date.
    std::vector<std::pair<int, int>> DrawnItems(XWindow& menu, int items);
    bool AnswerFileDialog(const std::string& title, const std::string& toField,
                          const std::string& path);
    bool PrepareFromTemplate();
    bool WaitForMainWindow(Ms timeout);
    bool SignIn();
    std::string TemplateStamp() const;
};

}  // namespace e2e
