// Every dialog of the control as a person sees it on the X display, opened the way the
// program opens it: by its command, or by "Properties" (and "Set Dimensions") of the
// object a right click chose. Each shows whole on the screen, every field beside the
// caption that names it, every button and check box with its text or picture, nothing
// over anything else and no access-key mark written out; each matches its reference
// picture. The dialogs that set the preferences, a staircase, a light and the sky do
// what a person asks of them through the display.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "building/Column.h"
#include "building/Stairs.h"
#include "building/BaseMolding.h"
#include "control/Defaults.h"
#include "control/RenderLockScope.h"
#include "interaction/Text.h"
#include "model/SelectableObject.h"
#include "platform/DialogBox.h"
#include "render/LightSource.h"
#include "slabs/Counter.h"
#include "slabs/Floor.h"
#include "slabs/SlabCovering.h"
#include "building/Roof.h"
#include "support/BuildingFixtures.h"
#include "support/ReferenceImage.h"
#include "control/Duzazododiza.h"
#include "interaction/MouseHandler.h"
#include "render/Window.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"
#include "support/WallFixtures.h"
#include "support/XDisplayDriver.h"

namespace {

using platform::ControlKind;
using platform::Rect;
using platform::ShownControl;
using platform::ShownDialog;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kProperties = 102;

bool Overlap(const Rect& a, const Rect& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

bool Within(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

const ShownControl* Control(const ShownDialog& dialog, uint32_t id) {
    for (const ShownControl& c : dialog.controls)
        if (c.id == id && c.kind != ControlKind::Tabs) return &c;
    return nullptr;
}

// The box captioned `caption` once it shows laid out and holds still; none when it does
// not show within the time. For a thread of the test's own while the UI thread runs it.
std::optional<ShownDialog> WaitForDialog(const std::string& caption,
                                         const std::function<bool(const ShownDialog&)>& ready =
                                             nullptr,
                                         int timeoutMs = 60000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::optional<ShownDialog> last;
    int still = 0;
    while (Clock::now() < end) {
        std::optional<ShownDialog> now;
        for (ShownDialog& d : platform::DescribeShownDialogs())
            if (d.caption == caption && !d.controls.empty()) now = std::move(d);
        auto same = [](const ShownDialog& a, const ShownDialog& b) {
            if (a.controls.size() != b.controls.size() || a.rect.left != b.rect.left ||
                a.rect.top != b.rect.top)
                return false;
            for (size_t i = 0; i < a.controls.size(); ++i) {
                const Rect& r = a.controls[i].rect;
                const Rect& s = b.controls[i].rect;
                if (r.left != s.left || r.top != s.top || r.right != s.right ||
                    r.bottom != s.bottom || a.controls[i].text != b.controls[i].text)
                    return false;
            }
            return true;
        };
        if (now && (!ready || ready(*now)) && last && same(*now, *last)) {
            if (++still >= 2) return now;
        } else {
            still = 0;
        }
        last = std::move(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

// What a person can read and use: the box whole on the screen, each field named by a
// caption, each button and check box with its text or picture, no access key written
// out as "&", no line ends shown as characters, nothing lying over anything else.
void ExpectReadable(const ShownDialog& dialog) {
    SCOPED_TRACE(dialog.caption);
    EXPECT_TRUE(Within(dialog.rect, dialog.screen))
        << "the box (" << dialog.rect.left << "," << dialog.rect.top << ")-(" << dialog.rect.right
        << "," << dialog.rect.bottom << ") leaves the screen";
    std::vector<const ShownControl*> leaves;
    for (const ShownControl& c : dialog.controls) {
        SCOPED_TRACE("control " + std::to_string(c.id) + " \"" + c.text + "\"");
        const bool field = c.kind == ControlKind::Edit || c.kind == ControlKind::DropList;
        if (field) EXPECT_FALSE(c.label.empty()) << "a field without a caption";
        if (c.kind != ControlKind::Edit) EXPECT_EQ(c.text.find('&'), std::string::npos);
        EXPECT_EQ(c.label.find('&'), std::string::npos);
        EXPECT_EQ(c.text.find('\r'), std::string::npos);
        if (c.kind == ControlKind::Button || c.kind == ControlKind::CheckBox ||
            c.kind == ControlKind::RadioButton)
            EXPECT_TRUE(!c.text.empty() || c.picture) << "a button without text or picture";
        if (c.kind == ControlKind::Picture) EXPECT_TRUE(c.picture) << "an empty picture";
        EXPECT_TRUE(Within(c.rect, dialog.rect)) << "outside its box";
        if (c.kind != ControlKind::Group && c.kind != ControlKind::Tabs) leaves.push_back(&c);
    }
    for (size_t i = 0; i < leaves.size(); ++i)
        for (size_t j = i + 1; j < leaves.size(); ++j)
            EXPECT_FALSE(Overlap(leaves[i]->rect, leaves[j]->rect))
                << leaves[i]->id << " \"" << leaves[i]->text << "\" lies over " << leaves[j]->id
                << " \"" << leaves[j]->text << "\"";
}

xdriver::Image StillShot(unsigned long window) {
    xdriver::Image shot = xdriver::Screenshot(window);
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        xdriver::Image again = xdriver::Screenshot(window);
        if (xdriver::Difference(shot, again, 0) == 0.0) break;
        shot = std::move(again);
    }
    return shot;
}

// The box's picture matches its reference (tests/fixtures/control/dialogs/<name>.png).
void ExpectPicture(const ShownDialog& dialog, const std::string& name) {
    const unsigned long xid = xdriver::FindWindow(dialog.caption);
    ASSERT_NE(xid, 0u) << dialog.caption;
    // The pointer away from the box (a button under it shows lit): a new display has it
    // in the middle of the screen, where the box opens.
    xdriver::Run("xdotool mousemove 0 0");
    const xdriver::Image shot = StillShot(xid);
    ASSERT_GT(shot.width, 0);
    std::vector<uint8_t> rgba(size_t(shot.width) * shot.height * 4);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = shot.At(x, y);
            uint8_t* q = &rgba[(size_t(shot.height - 1 - y) * shot.width + x) * 4];
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            q[3] = 255;
        }
    const std::string base = std::string(KIVORA_FIXTURES_DIR) + "/control/dialogs/" + name;
    int differing = 0;
    EXPECT_TRUE(MatchesReferenceImage(rgba, shot.width, shot.height, base, &differing, 24))
        << differing << " pixels differ; see " << base << ".out.png";
}

// Clicks the middle of a control of a shown box.
void ClickOn(const ShownDialog& dialog, const ShownControl& control) {
    const unsigned long xid = xdriver::FindWindow(dialog.caption);
    xdriver::Click(xid, (control.rect.left + control.rect.right) / 2 - dialog.rect.left,
                   (control.rect.top + control.rect.bottom) / 2 - dialog.rect.top);
}

bool ClickOn(const ShownDialog& dialog, uint32_t id) {
    const ShownControl* control = Control(dialog, id);
    if (!control) return false;
    ClickOn(dialog, *control);
    return true;
}

// Replaces the text of a field as a person does: a click into it, everything chosen,
// the new text typed.
bool TypeInto(const ShownDialog& dialog, uint32_t id, const std::string& text) {
    if (!ClickOn(dialog, id)) return false;
    const unsigned long xid = xdriver::FindWindow(dialog.caption);
    xdriver::Keys(xid, "ctrl+a");
    xdriver::Type(xid, text);
    return true;
}

// Waits for `done` (read under the render lock, as the dialog's owner changes it).
bool Eventually(BaseControl& control, const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end) {
        {
            RenderLockScope hold(control);
            if (done()) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The control as it runs after start-up (initialised, drawing, no wait screen), with one
// view window as its main and active window, but without a window of its own or OpenGL.
class StartedControl {
public:
    StartedControl() : control(new CDuzazododiza), window([](int) { return new MouseHandler; }) {
        control->initialised = 1;
        control->sceneRenderingEnabled = 1;
        control->waitScreenLevel = 0.0;
        control->mainWindow = control->activeWindow = &window;
    }
    ~StartedControl() {
        {
            RenderLockScope hold(*control);
            control->mainWindow = control->activeWindow = nullptr;
        }
        control->Release();
    }
    StartedControl(const StartedControl&) = delete;
    StartedControl& operator=(const StartedControl&) = delete;

    ScopedRegistry registry;
    ScopedProgramFolder folder;
    CDuzazododiza* control;
    Window window;
};

class DialogLayoutGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xdriver::HaveDisplay()) GTEST_SKIP() << "no X display";
        control.contentDomain[0] = 0;
        SetFactoryDefaults(control);
    }

    // Opens a dialog with `open` on this thread (which shows it until it closes) while
    // `person` looks at it and answers it from a thread of its own. Should the person
    // leave it open, Escape closes it, so that the test goes on.
    void WhileShown(const std::function<void()>& open, const std::function<void()>& person) {
        std::atomic<bool> done{false};
        std::atomic<bool> opened{false};
        std::thread looking([&] {
            person();
            for (int i = 0; i < 50 && !opened && !platform::DescribeShownDialogs().empty(); ++i) {
                xdriver::KeysToFocus("Escape");
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            done = true;
        });
        open();
        opened = true;
        // The person's last looks at the display are answered meanwhile.
        xdriver::PumpUntil([&] { return done.load(); }, 120000);
        looking.join();
    }

    // Looks at the box captioned `caption` and keeps its picture as `name`, then closes
    // it with Escape.
    void LookAt(const std::function<void()>& open, const std::string& caption,
                const std::string& name) {
        WhileShown(open, [&] {
            const std::optional<ShownDialog> shown = WaitForDialog(caption);
            ASSERT_TRUE(shown) << caption << " did not show";
            ExpectReadable(*shown);
            ExpectPicture(*shown, name);
            xdriver::Keys(xdriver::FindWindow(caption), "Escape");
        });
    }

    // An object the right-click menu was opened on, as the menu leaves it chosen.
    void ChooseForMenu(StateObject* object, int surface = 0) {
        control.currentStateObject = object;
        control.globalState.SetInteger(4, surface);
    }

    StartedControl running;
    CDuzazododiza& control = *running.control;
};

// A straight staircase of 12 steps 10 deep, as a plan brings it.
std::unique_ptr<Stairs> MakeStairs() {
    return std::unique_ptr<Stairs>(StraightStairs(0, -18, 120, 18));
}

TEST_F(DialogLayoutGuiTest, TheControlsDialogsShowWholeAndReadable) {
    struct Case {
        const char* name;
        const char* caption;
        uint32_t command;
    };
    const Case cases[] = {
        {"new_project", "Kivora New Project", 100},
        {"move_plan", "Kivora Move Entire Plan", 290},
        {"sky", "Kivora Sky Properties", 375},
        {"fog", "Kivora Fog Properties", 355},
        {"work_grid_height", "Set work grid height", 32814},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LookAt([&] { control.HandleCommand(c.command); }, c.caption, c.name);
    }
}

TEST_F(DialogLayoutGuiTest, PropertiesOfEachKindOfObjectShowWholeAndReadable) {
    std::unique_ptr<Wall> wall(MakeWall(Vector(0, 0, 0), Vector(200, 0, 0), 100.0, 8.0));
    wall->SetInformationValue("name", "Wall3");
    wall->SetInformationValue("category", "someCategory");
    auto floor = std::make_unique<Floor>(Vector(0, 0, 0), false);
    // A free roof plane over x 0..200, rising from y 200 at z 0 to y 250 at z 100.
    auto roof = std::make_unique<Roof>(false);
    const Vector corners[4] = {Vector(0, 200, 0), Vector(0, 250, 100), Vector(200, 250, 100),
                               Vector(200, 200, 0)};
    for (int i = 0; i < 4; ++i) roof->GetOutline().InsertPoint(corners[i], i, false);
    roof->GetOutline().Refresh();
    roof->GetOutline().ComputeNormal();
    roof->AllocateRoofArrays();
    roof->RecomputeBounds();
    auto counter = std::make_unique<Counter>(Vector(0, 36, 0));
    auto covering = std::make_unique<SlabCovering>(false);
    auto column = std::make_unique<Column>(true);
    auto molding = std::make_unique<BaseMolding>(true);
    auto stairs = MakeStairs();
    auto light = std::make_unique<LightSource>();
    auto text = std::make_unique<Text>(true);
    struct Case {
        const char* name;
        const char* caption;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"wall", "Wall Properties",
         [&] {
             ChooseForMenu(wall.get(), 1001);
             wall->ProcessPropertyMenu(kProperties);
         }},
        {"wall_dimensions", "Kivora",
         [&] {
             ChooseForMenu(wall.get());
             wall->ProcessPropertyMenu(MenuCommand::kSetDimensions);
         }},
        {"floor", "Kivora Floor Properties",
         [&] {
             ChooseForMenu(floor.get(), 1000);
             floor->ProcessPropertyMenu(kProperties);
         }},
        {"roof", "Kivora Roof Properties",
         [&] {
             ChooseForMenu(roof.get(), 1001);
             roof->ProcessPropertyMenu(kProperties);
         }},
        {"counter", "Kivora Counter Properties",
         [&] {
             ChooseForMenu(counter.get(), 1000);
             counter->ProcessPropertyMenu(kProperties);
         }},
        {"covering", "Kivora Material Properties",
         [&] {
             ChooseForMenu(covering.get());
             floor->ProcessPropertyMenu(kProperties);
         }},
        {"column", "Kivora Column Properties",
         [&] {
             ChooseForMenu(column.get());
             column->ProcessPropertyMenu(kProperties);
         }},
        {"molding", "Kivora Molding Properties",
         [&] {
             ChooseForMenu(molding.get());
             molding->ProcessPropertyMenu(kProperties);
         }},
        {"stairs", "Kivora Stair Properties",
         [&] {
             ChooseForMenu(stairs.get());
             stairs->ProcessPropertyMenu(kProperties);
         }},
        {"light", "Kivora Light Properties",
         [&] {
             ChooseForMenu(light.get());
             light->ProcessPropertyMenu(kProperties);
         }},
        {"text_properties", "Kivora Text Properties",
         [&] {
             ChooseForMenu(text.get());
             text->ProcessPropertyMenu(kProperties);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LookAt(c.open, c.caption, c.name);
    }
    ChooseForMenu(nullptr);
}


TEST_F(DialogLayoutGuiTest, TheTextBoxOpensFromTheTextsProperties) {
    auto text = std::make_unique<Text>(true);
    text->SetText("Kitchen");
    WhileShown(
        [&] {
            ChooseForMenu(text.get());
            text->ProcessPropertyMenu(kProperties);
            ChooseForMenu(nullptr);
        },
        [&] {
            const std::optional<ShownDialog> properties = WaitForDialog("Kivora Text Properties");
            ASSERT_TRUE(properties);
            ASSERT_TRUE(ClickOn(*properties, 249));  // "Edit Text"
            const std::optional<ShownDialog> words = WaitForDialog("Kivora Text");
            ASSERT_TRUE(words) << "no text box";
            ExpectReadable(*words);
            ExpectPicture(*words, "text");
            xdriver::Keys(xdriver::FindWindow("Kivora Text"), "Escape");
        });
}

// Each page of the preferences shows the settings it holds, each with its caption; a
// length typed on one is the default once OK is pressed.
TEST_F(DialogLayoutGuiTest, EveryPageOfThePreferencesShowsItsSettings) {
    struct Setting {
        uint32_t id;
        const char* reads;  // the caption or text it begins with
    };
    struct Page {
        const char* title;
        std::vector<Setting> settings;
    };
    const Page pages[] = {
        {"General",
         {{302, "Enable Snap To"},
          {303, "Auto-hide Menu"},
          {304, "Show Tips and Ideas at Startup"},
          {306, "Always Get Objects and Materials Online"},
          {578, "Disable Orbit Crosshairs"},
          {308, "Default Text Settings..."}}},
        {"Auto Save", {{310, "Enable Auto Save"}, {309, ""}}},
        {"Measurements",
         {{311, "US"},
          {314, "Metric"},
          {312, "Nudge Amount"},
          {313, "Grid Spacing"},
          {315, "Show Fractions with US Measurements"}}},
        {"Speed", {{320, ""}, {321, "Update shadows as lights move"}}},
        {"Blueprint Mode",
         {{318, "Show Spotlights"},
          {466, "Show Dimensions"},
          {327, "Window Height"},
          {326, "On-wall Object Height (for example, cabinets)"}}},
        {"Walls",
         {{270, "Default Wall Height"},
          {329, "Exterior Wall Thickness"},
          {328, "Interior Wall Thickness"}}},
        {"Floors", {{285, "Thickness"}, {319, "Add floor when walls linked"}}},
        {"Roofs", {{247, "Thickness"}}},
        {"Countertops", {{247, "Thickness"}}},
        {"Advanced",
         {{322, "Offset Units"},
          {323, "Factor"},
          {324, "Depth Offset Units"},
          {325, "Factor"},
          {326, "Depth Map Width"},
          {327, "Height"},
          {328, "Spotlight Cone Size (36)"},
          {378, "(1024)"}}},
        {"About", {{376, ""}}},
    };
    WhileShown([&] { control.HandleCommand(240); },
               [&] {
                   for (const Page& page : pages) {
                       SCOPED_TRACE(page.title);
                       std::optional<ShownDialog> shown = WaitForDialog("Kivora Preferences");
                       ASSERT_TRUE(shown) << "no preferences";
                       const ShownControl* tab = nullptr;
                       for (const ShownControl& c : shown->controls)
                           if (c.kind == ControlKind::Tabs && c.text == page.title) tab = &c;
                       ASSERT_TRUE(tab) << "no tab";
                       if (!tab->checked) ClickOn(*shown, *tab);
                       shown = WaitForDialog("Kivora Preferences", [&](const ShownDialog& d) {
                           for (const ShownControl& c : d.controls)
                               if (c.kind == ControlKind::Tabs && c.text == page.title)
                                   return c.checked;
                           return false;
                       });
                       ASSERT_TRUE(shown) << "the tab does not show its page";
                       ExpectReadable(*shown);
                       for (const Setting& setting : page.settings) {
                           const ShownControl* c = Control(*shown, setting.id);
                           ASSERT_TRUE(c) << setting.id << " does not show";
                           const std::string& reads =
                               c->kind == ControlKind::Edit ? c->label : c->text;
                           EXPECT_EQ(reads.rfind(setting.reads, 0), 0u)
                               << setting.id << " reads \"" << reads << "\"";
                       }
                       std::string name = std::string("preferences_") + page.title;
                       std::replace(name.begin(), name.end(), ' ', '_');
                       ExpectPicture(*shown, name);
                       if (std::string(page.title) == "Walls") {
                           ASSERT_TRUE(TypeInto(*shown, 329, "12"));
                       }
                   }
                   // OK keeps what was typed.
                   std::optional<ShownDialog> shown = WaitForDialog("Kivora Preferences");
                   ASSERT_TRUE(shown);
                   ASSERT_TRUE(ClickOn(*shown, 1));
               });
    EXPECT_DOUBLE_EQ(control.wallState.GetDouble(9), 12.0);
}

// The staircase, the light and the sky change as the dialog's Apply is pressed, and the
// dialog stays open; the staircase's picture shows a riser while the pointer is over
// "Show Risers".
TEST_F(DialogLayoutGuiTest, StairsLightAndSkyChangeWhenApplied) {
    auto stairs = MakeStairs();
    ASSERT_TRUE(stairs->ShowsRiser());
    WhileShown(
        [&] {
            ChooseForMenu(stairs.get());
            stairs->ProcessPropertyMenu(kProperties);
            ChooseForMenu(nullptr);
        },
        [&] {
            std::optional<ShownDialog> shown = WaitForDialog("Kivora Stair Properties");
            ASSERT_TRUE(shown);
            const unsigned long xid = xdriver::FindWindow(shown->caption);
            const ShownControl* picture = Control(*shown, 338);
            ASSERT_TRUE(picture);
            // The staircase's picture, cut from the box's.
            auto staircase = [&] {
                const xdriver::Image whole = StillShot(xid);
                xdriver::Image part;
                part.width = picture->rect.right - picture->rect.left;
                part.height = picture->rect.bottom - picture->rect.top;
                for (int y = 0; y < part.height; ++y)
                    for (int x = 0; x < part.width; ++x) {
                        const int wx = picture->rect.left - shown->rect.left + x;
                        const int wy = picture->rect.top - shown->rect.top + y;
                        const bool inside = wx >= 0 && wy >= 0 && wx < whole.width && wy < whole.height;
                        for (int c = 0; c < 3; ++c)
                            part.rgb.push_back(inside ? whole.At(wx, wy)[c] : 0);
                    }
                return part;
            };
            // The pointer rests on the box's corner, over no control.
            xdriver::MoveTo(xid, 2, 2);
            auto pictureBecomes = [&](const std::function<bool(const xdriver::Image&)>& wanted) {
                for (int i = 0; i < 40; ++i) {
                    if (wanted(staircase())) return true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                return false;
            };
            xdriver::Image before = staircase();
            // The pointer over "Show Risers" shows what a riser is; leaving it, the
            // staircase again.
            const ShownControl* risers = Control(*shown, 344);
            ASSERT_TRUE(risers);
            xdriver::MoveTo(xid, (risers->rect.left + risers->rect.right) / 2 - shown->rect.left,
                            (risers->rect.top + risers->rect.bottom) / 2 - shown->rect.top);
            EXPECT_TRUE(pictureBecomes([&](const xdriver::Image& now) {
                return xdriver::Difference(before, now, 24) > 0.01;
            })) << "the picture ignores the pointer over \"Show Risers\"";
            xdriver::MoveTo(xid, 2, 2);
            EXPECT_TRUE(pictureBecomes([&](const xdriver::Image& now) {
                return xdriver::Difference(before, now, 24) < 0.002;
            })) << "the picture stays as the pointer leaves \"Show Risers\"";
            before = staircase();
            ASSERT_TRUE(ClickOn(*shown, 344));  // "Show Risers" off
            ASSERT_TRUE(ClickOn(*shown, 337));  // "Round"
            ASSERT_TRUE(ClickOn(*shown, 235));  // Apply
            EXPECT_TRUE(Eventually(control, [&] { return !stairs->ShowsRiser() && stairs->IsRounded(); }))
                << stairs->ShowsRiser() << stairs->IsRounded() << " "
                << Control(*WaitForDialog("Kivora Stair Properties"), 344)->checked;
            // Its picture shows the steps without risers.
            EXPECT_GT(xdriver::Difference(before, staircase(), 24), 0.01);
            xdriver::Keys(xid, "Escape");
        });

    auto light = std::make_unique<LightSource>();
    WhileShown(
        [&] {
            ChooseForMenu(light.get());
            light->ProcessPropertyMenu(kProperties);
            ChooseForMenu(nullptr);
        },
        [&] {
            std::optional<ShownDialog> shown = WaitForDialog("Kivora Light Properties");
            ASSERT_TRUE(shown);
            // The blue of the palette's second row, then Apply.
            const ShownControl* palette = Control(*shown, 374);
            ASSERT_TRUE(palette);
            const unsigned long xid = xdriver::FindWindow(shown->caption);
            xdriver::Click(xid, palette->rect.left + 20 - shown->rect.left,
                           palette->rect.top + 40 - shown->rect.top);
            ASSERT_TRUE(ClickOn(*shown, 235));
            EXPECT_TRUE(Eventually(control, [&] {
                return light->state.GetDouble(1) == 0.0 && light->state.GetDouble(2) == 0.0 &&
                       light->state.GetDouble(3) == 1.0;
            }));
            xdriver::Keys(xid, "Escape");
        });

    WhileShown([&] { control.HandleCommand(375); },
               [&] {
                   std::optional<ShownDialog> shown = WaitForDialog("Kivora Sky Properties");
                   ASSERT_TRUE(shown);
                   ASSERT_TRUE(TypeInto(*shown, 364, "0"));  // the sky's red
                   ASSERT_TRUE(ClickOn(*shown, 259));        // "Clockwise"
                   ASSERT_TRUE(TypeInto(*shown, 370, "3"));
                   ASSERT_TRUE(ClickOn(*shown, 235));
                   EXPECT_TRUE(Eventually(control, [&] {
                       return control.globalState.GetVector(0).x == 0.0 &&
                              control.globalState.GetDouble(14) == -3.0;
                   })) << control.globalState.GetVector(0).x << " "
                       << control.globalState.GetDouble(14) << " "
                       << Control(*WaitForDialog("Kivora Sky Properties"), 364)->text << " "
                       << Control(*WaitForDialog("Kivora Sky Properties"), 370)->text;
                   xdriver::Keys(xdriver::FindWindow(shown->caption), "Escape");
               });
}

}  // namespace
