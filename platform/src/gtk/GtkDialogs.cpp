// Menus, message boxes, file dialogs and dialog boxes shown with GTK. Each runs modally
// in the layer's own modal loop on the UI thread, so that posted and sent messages and
// timers go on meanwhile; a call from another thread is handed to the UI thread and
// waits for the answer.

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../Display.h"
#include "GtkInternal.h"
#include "platform/DialogBox.h"
#include "platform/FileDialog.h"
#include "platform/Menu.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

namespace platform::display {
namespace {

// Runs `body` on the UI thread and answers its result, waiting for it from elsewhere.
template <class T>
T OnUi(const std::function<T()>& body) {
    if (OnUiThread()) return body();
    T result{};
    RunOnUiAndWait([&] { result = body(); });
    return result;
}

std::string Mnemonic(const std::string& text) {
    // The system marks access keys with '&' ("&&" for the sign itself); GTK with '_'.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            } else {
                out += '_';
            }
        } else if (text[i] == '_') {
            out += "__";
        } else {
            out += text[i];
        }
    }
    // A tab separates the shortcut's text, which a menu item shows on its own.
    const size_t tab = out.find('\t');
    return tab == std::string::npos ? out : out.substr(0, tab);
}

// The shortcut's text of a menu item: what follows the tab ("Ctrl+S"), or nothing.
std::string Shortcut(const std::string& text) {
    const size_t tab = text.find('\t');
    return tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

// ---- menus ------------------------------------------------------------------------

struct MenuRun {
    uint32_t chosen = 0;
    ModalLoop loop;
    GtkWidget* root = nullptr;
    MenuNeighbours* neighbours = nullptr;
    guint ending = 0;  // the idle that ends the loop once the menu went away
};

bool OnMenu(GtkWidget* shell, double x, double y);

// The pointer moved while the menu is open (over it, or anywhere while it holds the
// pointer): on a neighbour's place, off the menu, the menu gives way to that neighbour.
gboolean OnMenuMotion(GtkWidget*, GdkEventMotion* event, gpointer p) {
    auto* run = static_cast<MenuRun*>(p);
    if (!run->neighbours || !run->root || run->neighbours->landed >= 0) return FALSE;
    const double x = event->x_root, y = event->y_root;
    for (size_t i = 0; i < run->neighbours->places.size(); ++i) {
        const Rect& r = run->neighbours->places[i];
        if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
        if (OnMenu(run->root, x, y)) return FALSE;
        run->neighbours->landed = static_cast<int>(i);
        gtk_menu_shell_cancel(GTK_MENU_SHELL(run->root));
        return TRUE;
    }
    return FALSE;
}

// A menu item's face: its text with its access key, and its shortcut at the right end.
void FillItem(GtkWidget* widget, const std::string& text) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
    GtkWidget* label = gtk_label_new_with_mnemonic(Mnemonic(text).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), widget);
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    const std::string shortcut = Shortcut(text);
    if (!shortcut.empty()) {
        GtkWidget* keys = gtk_label_new(shortcut.c_str());
        gtk_style_context_add_class(gtk_widget_get_style_context(keys), "accelerator");
        gtk_label_set_xalign(GTK_LABEL(keys), 1.0f);
        gtk_box_pack_end(GTK_BOX(row), keys, FALSE, FALSE, 0);
    }
    gtk_container_add(GTK_CONTAINER(widget), row);
}

GtkWidget* BuildMenu(const Menu& menu, MenuRun* run) {
    GtkWidget* shell = gtk_menu_new();
    g_signal_connect(shell, "motion-notify-event", G_CALLBACK(OnMenuMotion), run);
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
        const MenuItem& item = menu.GetItem(i);
        GtkWidget* widget;
        if (item.separator) {
            widget = gtk_separator_menu_item_new();
        } else if (item.submenu) {
            widget = gtk_menu_item_new();
            FillItem(widget, item.text);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), BuildMenu(*item.submenu, run));
        } else {
            if (item.checked) {
                widget = gtk_check_menu_item_new();
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
            } else {
                widget = gtk_menu_item_new();
            }
            FillItem(widget, item.text);
            gtk_widget_set_sensitive(widget, !item.greyed);
            g_object_set_data(G_OBJECT(widget), "kivora-id", GUINT_TO_POINTER(item.id));
            g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* self, gpointer p) {
                                 static_cast<MenuRun*>(p)->chosen = GPOINTER_TO_UINT(
                                     g_object_get_data(G_OBJECT(self), "kivora-id"));
                             }),
                             run);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
    }
    gtk_widget_show_all(shell);
    return shell;
}

// Whether the point of the screen lies on the menu or one of its open sub-menus.
bool OnMenu(GtkWidget* shell, double x, double y) {
    for (GtkWidget* menu = shell; menu;) {
        GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(menu));
        if (window && gdk_window_is_visible(window)) {
            int left = 0, top = 0;
            gdk_window_get_origin(window, &left, &top);
            const int width = gdk_window_get_width(window);
            const int height = gdk_window_get_height(window);
            if (x >= left && y >= top && x < left + width && y < top + height) return true;
        }
        GtkWidget* active = gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu));
        menu = active ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(active)) : nullptr;
    }
    return false;
}

// ---- message boxes ----------------------------------------------------------------

MessageAnswer AnswerOf(gint response) {
    switch (response) {
        case GTK_RESPONSE_OK:
            return MessageAnswer::Ok;
        case GTK_RESPONSE_YES:
            return MessageAnswer::Yes;
        case GTK_RESPONSE_NO:
            return MessageAnswer::No;
        default:
            return MessageAnswer::Cancel;
    }
}

// The window of ours a dialog belongs to, and the part of it the dialog is centred over:
// the window `owner` (over its own area: the dialogs of a view inside the main window
// open over the view), else the top-level window of ours that has the keyboard, else
// our largest shown one (without a window manager none may have the keyboard, after a
// menu or another dialog); none while the program shows no window of its own (the
// sign-in of its first start).
struct Belonging {
    GtkWindow* top = nullptr;
    GtkWidget* over = nullptr;
};

// Windows of a few pixels that the program keeps for itself own no dialog.
constexpr int kLeastOwnerSide = 50;

bool CanOwn(GtkWidget* window, GtkWindow* dialog) {
    GdkWindow* shown = window ? gtk_widget_get_window(window) : nullptr;
    return shown && window != GTK_WIDGET(dialog) && gtk_widget_get_mapped(window) &&
           gtk_window_get_window_type(GTK_WINDOW(window)) == GTK_WINDOW_TOPLEVEL &&
           gdk_window_get_width(shown) >= kLeastOwnerSide &&
           gdk_window_get_height(shown) >= kLeastOwnerSide;
}

Belonging OwnerOf(GtkWindow* dialog, WindowHandle owner) {
    Belonging found;
    if (owner != kNoWindow) {
        GtkWindow* top = TopLevelOf(owner);
        if (top && CanOwn(GTK_WIDGET(top), dialog)) {
            GtkWidget* area = AreaOf(owner);
            found.top = top;
            found.over = area && gtk_widget_get_mapped(area) ? area : GTK_WIDGET(top);
            return found;
        }
    }
    GtkWindow* largest = nullptr;
    long largestPixels = 0;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        GtkWindow* w = GTK_WINDOW(l->data);
        if (!CanOwn(GTK_WIDGET(w), dialog)) continue;
        if (gtk_window_is_active(w) && !found.top) found.top = w;
        GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(w));
        const long pixels = long(gdk_window_get_width(shown)) * gdk_window_get_height(shown);
        if (pixels > largestPixels) {
            largestPixels = pixels;
            largest = w;
        }
    }
    g_list_free(all);
    if (!found.top) found.top = largest;
    found.over = GTK_WIDGET(found.top);
    return found;
}

// A dialog opens above the window it belongs to (OwnerOf). It stays above an owner that
// stays above the other windows, and above a window of the program that does (a tip
// shown beside the editor must not hide the question asked). A modal dialog holds its
// owner only: the two share a window group of their own, so that the program's other
// windows (a tip, a pop-up) still take the person's clicks and closes meanwhile.
void OpenAbove(GtkWindow* dialog, WindowHandle owner) {
    if (TopmostWindowShown()) gtk_window_set_keep_above(dialog, TRUE);
    GtkWindow* parent = OwnerOf(dialog, owner).top;
    if (!parent) return;
    gtk_window_set_transient_for(dialog, parent);
    if (!gtk_window_has_group(parent)) {
        GtkWindowGroup* group = gtk_window_group_new();
        gtk_window_group_add_window(group, parent);
        g_object_unref(group);  // the windows keep it
    }
    gtk_window_group_add_window(gtk_window_get_group(parent), dialog);
    GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(parent));
    if ((owner != kNoWindow && IsWindowTopmost(owner)) ||
        (shown && (gdk_window_get_state(shown) & GDK_WINDOW_STATE_ABOVE)))
        gtk_window_set_keep_above(dialog, TRUE);
}

// Where a dialog opens, with a window manager or without one (which would leave it at
// the screen's corner): centred over the part of the window it belongs to (OwnerOf), or
// in the middle of the work area when it belongs to none or asks for that, and whole on
// the screen. Called before the dialog shows: it is realized here, so that its size is
// the one it shows at (GTK's own dialogs take their size as they are realized).
void PlaceDialog(GtkWidget* dialog, WindowHandle owner, bool onScreen = false) {
    Rect area{0, 0, 0, 0};
    const bool haveArea = WorkArea(&area);
    gtk_widget_realize(dialog);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(dialog), &width, &height);
    const Belonging owned = onScreen ? Belonging{} : OwnerOf(GTK_WINDOW(dialog), owner);
    GdkWindow* shown = owned.over ? gtk_widget_get_window(owned.over) : nullptr;
    int x = 0, y = 0;
    if (shown) {
        int ox = 0, oy = 0;
        gdk_window_get_origin(shown, &ox, &oy);
        GtkAllocation at;
        gtk_widget_get_allocation(owned.over, &at);
        if (!gtk_widget_get_has_window(owned.over)) {
            ox += at.x;
            oy += at.y;
        }
        int ow = GTK_IS_WINDOW(owned.over) ? gdk_window_get_width(shown) : at.width;
        int oh = GTK_IS_WINDOW(owned.over) ? gdk_window_get_height(shown) : at.height;
        // A dialog wider or taller than the part it belongs over (a file chooser over the
        // view) is centred that way over the whole window instead, as far as it reaches.
        GdkWindow* whole = gtk_widget_get_window(GTK_WIDGET(owned.top));
        if (whole && owned.over != GTK_WIDGET(owned.top) && (width > ow || height > oh)) {
            int tx = 0, ty = 0;
            gdk_window_get_origin(whole, &tx, &ty);
            if (width > ow) {
                ox = tx;
                ow = gdk_window_get_width(whole);
            }
            if (height > oh) {
                oy = ty;
                oh = gdk_window_get_height(whole);
            }
        }
        x = ox + (ow - width) / 2;
        y = oy + (oh - height) / 2;
    } else if (haveArea) {
        x = area.left + (area.right - area.left - width) / 2;
        y = area.top + (area.bottom - area.top - height) / 2;
    } else {
        return;
    }
    if (haveArea) {
        x = std::max(area.left, std::min(x, area.right - width));
        y = std::max(area.top, std::min(y, area.bottom - height));
    }
    gtk_window_move(GTK_WINDOW(dialog), x, y);
    // A dialog of GTK's own may take another size as it shows (the open dialog grows
    // with its file list): it is placed again at that size, once.
    struct Placed {
        WindowHandle owner;
        bool onScreen;
        int width, height;
    };
    if (g_object_get_data(G_OBJECT(dialog), "kivora-placed")) return;
    g_object_set_data_full(G_OBJECT(dialog), "kivora-placed",
                           new Placed{owner, onScreen, width, height},
                           +[](gpointer p) { delete static_cast<Placed*>(p); });
    static int placedAgain;
    g_signal_connect(dialog, "configure-event",
                     G_CALLBACK(+[](GtkWidget* shown, GdkEventConfigure* event, gpointer) -> gboolean {
                         auto* placed = static_cast<Placed*>(
                             g_object_get_data(G_OBJECT(shown), "kivora-placed"));
                         if (!placed || (event->width == placed->width && event->height == placed->height))
                             return FALSE;
                         g_signal_handlers_disconnect_matched(shown, G_SIGNAL_MATCH_DATA, 0, 0,
                                                              nullptr, nullptr, &placedAgain);
                         const Placed again = *placed;
                         placed->width = event->width;
                         placed->height = event->height;
                         PlaceDialog(shown, again.owner, again.onScreen);
                         return FALSE;
                     }),
                     &placedAgain);
}

// A modal dialog that ends gives the keyboard back to the window it opened above, as
// the window that had it before: a window manager does that by itself, but without one
// the focus would stay nowhere and the person's next keys would be lost. Made before the
// dialog runs: the dialog and its owner are held, so that a dialog closed from the
// display (Escape, the close box) is still an object when the run ends.
class FocusReturn {
public:
    explicit FocusReturn(GtkWidget* dialog)
        : dialog_(GTK_WIDGET(g_object_ref(dialog))),
          owner_(gtk_window_get_transient_for(GTK_WINDOW(dialog))) {
        if (owner_) g_object_ref(owner_);
    }
    ~FocusReturn() {
        if (owner_) g_object_unref(owner_);
        g_object_unref(dialog_);
    }
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

    // Once the run has ended.
    void Give() {
        if (gtk_widget_get_visible(dialog_)) gtk_widget_hide(dialog_);
        if (owner_ && gtk_widget_get_visible(GTK_WIDGET(owner_))) FocusTop(owner_);
    }

private:
    GtkWidget* dialog_;
    GtkWindow* owner_;
};

// Without a window manager nothing gives a box that opens the keyboard: the window that
// had it keeps it (the one a box answered just before gave it back to, say), and the
// person's keys would miss the box. The box takes it itself once it shows.
gboolean TakeKeyboardOnMap(GtkWidget* box, GdkEvent*, gpointer) {
    g_signal_handlers_disconnect_by_func(box, reinterpret_cast<gpointer>(&TakeKeyboardOnMap),
                                         nullptr);
    FocusTop(GTK_WINDOW(box));
    return FALSE;
}

void TakeKeyboardWhenShown(GtkWidget* box) {
    if (WindowManagerRuns(gtk_widget_get_screen(box))) return;
    GdkWindow* shown = gtk_widget_get_window(box);
    if (shown && gdk_window_is_visible(shown))
        FocusTop(GTK_WINDOW(box));
    else
        g_signal_connect(box, "map-event", G_CALLBACK(TakeKeyboardOnMap), nullptr);
}

// Runs a GTK dialog in the layer's modal loop, opened over `owner` (PlaceDialog);
// answers its response.
gint RunGtkDialog(GtkWidget* dialog, WindowHandle owner) {
    struct Run {
        ModalLoop loop;
        gint response = GTK_RESPONSE_NONE;
    } run;
    gulong handler = g_signal_connect(dialog, "response",
                                      G_CALLBACK(+[](GtkDialog*, gint response, gpointer p) {
                                          auto* r = static_cast<Run*>(p);
                                          r->response = response;
                                          r->loop.End(0);
                                      }),
                                      &run);
    // Closed from the display (Escape, the close box), the dialog answers and stays for
    // its caller to read and destroy.
    const gulong kept = g_signal_connect(dialog, "delete-event", G_CALLBACK(gtk_true), nullptr);
    FocusReturn focus(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // Placed at the size it shows at, with its content shown.
    if (GtkWidget* content = gtk_bin_get_child(GTK_BIN(dialog))) gtk_widget_show_all(content);
    PlaceDialog(dialog, owner);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    TakeKeyboardWhenShown(dialog);
    run.loop.Run();
    g_signal_handler_disconnect(dialog, handler);
    g_signal_handler_disconnect(dialog, kept);
    focus.Give();
    return run.response;
}

// ---- dialog boxes -----------------------------------------------------------------
//
// A box is shown as its template lays it out: each control in its cell of a grid (the
// box's own or a group box's), captions beside the fields they name, radio buttons of
// one group joined, pictures drawn, the page of a tab control inside it, and the box's
// buttons in a row at the bottom. Where the box would not fit on the screen its content
// scrolls. Once laid out, every control's place is written back to the box, so that the
// places the box's code asks for (pictures it paints, points it hit-tests) are those the
// person sees.

struct BoxRun;

// One box shown: the dialog's own, or the page its tab control shows.
struct BoxView {
    BoxRun* run = nullptr;
    DialogBox* box = nullptr;
    GtkWidget* grid = nullptr;  // the grid of its controls
    // Every control's widget, in template order, and what shows it (a field of several
    // lines sits in a scrolled window).
    std::vector<std::pair<uint32_t, GtkWidget*>> widgets;
    // Per radio group: a button that never shows, chosen while none of the group is.
    std::vector<std::pair<int, GtkWidget*>> noneRadios;
    // What each picture shows: the last paints the box made on it.
    std::vector<std::pair<uint32_t, std::vector<DialogPaint>>> layers;
    guint placing = 0;  // the pending write-back of the places
    bool painted = false;
};

struct BoxRun {
    BoxView main;
    std::unique_ptr<BoxView> page;
    GtkWidget* notebook = nullptr;
    uint32_t tabsId = 0;
    ModalLoop loop;
    GtkWidget* window = nullptr;
    int quiet = 0;  // set while the widgets are brought up to date with the box
    bool ended = false;
};

// The boxes that run now, oldest first (UI thread only).
std::vector<BoxRun*>& Runs() {
    static std::vector<BoxRun*> runs;
    return runs;
}

void Sync(BoxRun& run);

void AfterAction(BoxRun& run) {
    if (run.main.box->IsEnded()) {
        if (!run.ended) {
            run.ended = true;
            run.loop.End(run.main.box->GetEndCode());
        }
        return;
    }
    Sync(run);
}

uint32_t IdOf(GtkWidget* widget) {
    return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(widget), "kivora-id"));
}

// The view a control's widget belongs to; null once that view has gone (a page
// replaced while one of its own signals was being handled).
BoxView* ViewOf(GtkWidget* widget) {
    return static_cast<BoxView*>(g_object_get_data(G_OBJECT(widget), "kivora-view"));
}

// What shows a control's widget on the grid (itself, or the scrolled window around it).
GtkWidget* OuterOf(GtkWidget* widget) {
    auto* outer = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), "kivora-outer"));
    return outer ? outer : widget;
}

// The first label inside a widget (a button's, a check box's, a frame's caption).
GtkWidget* LabelInside(GtkWidget* widget) {
    if (!widget) return nullptr;
    if (GTK_IS_LABEL(widget)) return widget;
    if (GTK_IS_FRAME(widget)) return LabelInside(gtk_frame_get_label_widget(GTK_FRAME(widget)));
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* l = children; l && !found; l = l->next) found = LabelInside(GTK_WIDGET(l->data));
    g_list_free(children);
    return found;
}

// A text of the box with its lines as the display writes them (LF only).
std::string Lines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// The same text as the box keeps it (CR LF).
std::string BoxLines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A caption of a group box: the access key has no field to go to and is not shown.
std::string Plain(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '&') {
            out += '&';
            ++i;
        }
    }
    return out;
}

// The picture of a bitmap id, cut from its sheet; null when there is none.
GdkPixbuf* ImageOf(uint32_t bitmap) {
    const DialogImage* image = FindDialogImage(bitmap);
    if (!image || !image->sheet || image->sheetSize == 0) return nullptr;
    // Sheets are decoded once.
    static std::vector<std::pair<const uint8_t*, GdkPixbuf*>> sheets;
    GdkPixbuf* sheet = nullptr;
    for (auto& [data, pixbuf] : sheets)
        if (data == image->sheet) sheet = pixbuf;
    if (!sheet) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        if (gdk_pixbuf_loader_write(loader, image->sheet, image->sheetSize, nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            sheet = gdk_pixbuf_loader_get_pixbuf(loader);
            if (sheet) g_object_ref(sheet);
        } else {
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
        if (!sheet) return nullptr;
        sheets.emplace_back(image->sheet, sheet);
    }
    const Rect& a = image->area;
    if (a.left < 0 || a.top < 0 || a.right <= a.left || a.bottom <= a.top ||
        a.right > gdk_pixbuf_get_width(sheet) || a.bottom > gdk_pixbuf_get_height(sheet))
        return nullptr;
    return gdk_pixbuf_new_subpixbuf(sheet, a.left, a.top, a.right - a.left, a.bottom - a.top);
}

GtkWidget* ImageWidget(uint32_t bitmap) {
    GdkPixbuf* pixbuf = ImageOf(bitmap);
    if (!pixbuf) return nullptr;
    GtkWidget* image = gtk_image_new_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    return image;
}

bool IsField(ControlKind kind) {
    return kind == ControlKind::Edit || kind == ControlKind::DropList ||
           kind == ControlKind::Slider;
}

bool IsDialogButton(const DialogControl& c) {
    return c.kind == ControlKind::Button && (c.id == 1 || c.id == 2 || c.id == 235);
}

const std::vector<DialogPaint>* LayersOf(const BoxView& view, uint32_t id) {
    for (const auto& [picture, paints] : view.layers)
        if (picture == id) return &paints;
    return nullptr;
}

// ---- what the person does ---------------------------------------------------------

// Each handler takes the view and the box first: the action may replace the view (a
// page), which is not touched afterwards.
struct Acting {
    BoxRun* run = nullptr;
    DialogBox* box = nullptr;
    uint32_t id = 0;
};
bool ActingOn(GtkWidget* widget, Acting* acting) {
    BoxView* view = ViewOf(widget);
    if (!view || view->run->quiet || view->run->ended) return false;
    acting->run = view->run;
    acting->box = view->box;
    acting->id = IdOf(widget);
    return true;
}

void OnClicked(GtkButton* button, gpointer) {
    Acting a;
    if (!ActingOn(GTK_WIDGET(button), &a)) return;
    a.box->Click(a.id);
    AfterAction(*a.run);
}

void OnToggled(GtkToggleButton* button, gpointer) {
    Acting a;
    if (!ActingOn(GTK_WIDGET(button), &a)) return;
    const DialogControl* control = a.box->Find(a.id);
    // A radio button is only ever clicked on: the one of its group that the click clears
    // follows the box once the clicked one has told it.
    if (control && control->kind == ControlKind::RadioButton &&
        !gtk_toggle_button_get_active(button))
        return;
    a.box->Click(a.id);
    AfterAction(*a.run);
}

void OnEdited(GtkEditable* editable, gpointer) {
    Acting a;
    if (!ActingOn(GTK_WIDGET(editable), &a)) return;
    gchar* text = gtk_editable_get_chars(editable, 0, -1);
    a.box->Type(a.id, text ? text : "");
    g_free(text);
    AfterAction(*a.run);
}

void OnLinesEdited(GtkTextBuffer* buffer, gpointer p) {
    auto* view = GTK_WIDGET(p);
    Acting a;
    if (!ActingOn(view, &a)) return;
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    a.box->Type(a.id, BoxLines(text ? text : ""));
    g_free(text);
    AfterAction(*a.run);
}

// Selects the whole text of an entry once the event at hand is handled (a click that
// gave it the focus places the cursor first). Keys typed before then stay: the text is
// selected only while it is still the text it had when the focus came (a person who
// types at once, while the idle step waits behind the keys, does not see the first
// letters replaced by the last).
void SelectAllSoon(GtkWidget* entry) {
    g_object_set_data_full(G_OBJECT(entry), "kivora-select-text",
                           g_strdup(gtk_entry_get_text(GTK_ENTRY(entry))), g_free);
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer p) -> gboolean {
            auto* widget = static_cast<GtkWidget*>(p);
            const auto* before =
                static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "kivora-select-text"));
            const bool untouched =
                before && std::strcmp(before, gtk_entry_get_text(GTK_ENTRY(widget))) == 0;
            if (untouched && gtk_widget_has_focus(widget))
                gtk_editable_select_region(GTK_EDITABLE(widget), 0, -1);
            return G_SOURCE_REMOVE;
        },
        g_object_ref(entry), g_object_unref);
}

gboolean OnFocusIn(GtkWidget* widget, GdkEvent*, gpointer) {
    Acting a;
    if (!ActingOn(widget, &a) || a.box->GetFocus() == a.id) return FALSE;
    a.box->Focus(a.id);
    const DialogControl* control = a.box->Find(a.id);
    const bool selected = control && control->textSelected;
    AfterAction(*a.run);
    if (selected && !a.run->ended && GTK_IS_ENTRY(widget)) SelectAllSoon(widget);
    return FALSE;
}

void OnChosen(GtkComboBox* combo, gpointer) {
    Acting a;
    if (!ActingOn(GTK_WIDGET(combo), &a)) return;
    a.box->Choose(a.id, gtk_combo_box_get_active(combo));
    AfterAction(*a.run);
}

void OnSlid(GtkRange* range, gpointer) {
    Acting a;
    if (!ActingOn(GTK_WIDGET(range), &a)) return;
    a.box->Slide(a.id, static_cast<int>(gtk_range_get_value(range)));
    AfterAction(*a.run);
}

void OnTabSwitched(GtkNotebook* notebook, GtkWidget*, guint index, gpointer) {
    Acting a;
    if (!ActingOn(GTK_WIDGET(notebook), &a)) return;
    a.box->ChooseTab(a.id, static_cast<int>(index));
    AfterAction(*a.run);
}

// The pointer on a picture, in the box's client coordinates.
gboolean OnPictureButton(GtkWidget* widget, GdkEventButton* event, gpointer) {
    Acting a;
    if (event->button != 1 || !ActingOn(widget, &a)) return FALSE;
    const DialogControl* control = a.box->Find(a.id);
    if (!control) return FALSE;
    uint32_t message = WM_LBUTTONUP;
    if (event->type == GDK_BUTTON_PRESS) message = WM_LBUTTONDOWN;
    if (event->type == GDK_2BUTTON_PRESS) message = WM_LBUTTONDBLCLK;
    if (event->type == GDK_3BUTTON_PRESS) return TRUE;
    a.box->Mouse(message, control->rect.left + static_cast<int>(event->x),
                 control->rect.top + static_cast<int>(event->y));
    AfterAction(*a.run);
    return TRUE;
}

// The pointer moving over the box (a picture may change under it).
gboolean OnBoxMotion(GtkWidget*, GdkEventMotion* event, gpointer p) {
    auto* run = static_cast<BoxRun*>(p);
    if (run->quiet || run->ended || !run->main.grid) return FALSE;
    GtkWidget* top = run->window;
    GdkWindow* shown = gtk_widget_get_window(top);
    int gx = 0, gy = 0, ox = 0, oy = 0;
    if (!shown || !gtk_widget_translate_coordinates(run->main.grid, top, 0, 0, &gx, &gy))
        return FALSE;
    gdk_window_get_origin(shown, &ox, &oy);
    run->main.box->Mouse(WM_MOUSEMOVE, static_cast<int>(event->x_root) - ox - gx,
                         static_cast<int>(event->y_root) - oy - gy);
    AfterAction(*run);
    return FALSE;
}

// The pointer coming onto a control (a check box, a button) or leaving it: the box hears
// it as moving to the control's middle, or away from every control.
gboolean OnPointerCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer) {
    Acting a;
    if (event->detail == GDK_NOTIFY_INFERIOR || !ActingOn(widget, &a)) return FALSE;
    const DialogControl* control = a.box->Find(a.id);
    if (!control) return FALSE;
    int x = -1, y = -1;
    if (event->type == GDK_ENTER_NOTIFY) {
        x = (control->rect.left + control->rect.right) / 2;
        y = (control->rect.top + control->rect.bottom) / 2;
    }
    a.box->Mouse(WM_MOUSEMOVE, x, y);
    AfterAction(*a.run);
    return FALSE;
}

// A picture shows its own bitmap, then what the box last painted on it: bitmaps and
// filled rectangles at their places in the box.
gboolean OnPictureDraw(GtkWidget* widget, cairo_t* cr, gpointer) {
    BoxView* view = ViewOf(widget);
    if (!view) return FALSE;
    const DialogControl* control = view->box->Find(IdOf(widget));
    if (!control) return FALSE;
    auto draw = [cr](uint32_t bitmap, double x, double y) {
        GdkPixbuf* pixbuf = ImageOf(bitmap);
        if (!pixbuf) return;
        gdk_cairo_set_source_pixbuf(cr, pixbuf, x, y);
        cairo_paint(cr);
        g_object_unref(pixbuf);
    };
    if (control->bitmap) draw(control->bitmap, 0, 0);
    if (const std::vector<DialogPaint>* paints = LayersOf(*view, control->id)) {
        for (const DialogPaint& paint : *paints) {
            if (paint.fill) {
                const Rect& r = paint.rect;
                cairo_set_source_rgb(cr, (paint.colour & 0xFF) / 255.0,
                                     ((paint.colour >> 8) & 0xFF) / 255.0,
                                     ((paint.colour >> 16) & 0xFF) / 255.0);
                cairo_rectangle(cr, r.left - control->rect.left, r.top - control->rect.top,
                                r.right - r.left, r.bottom - r.top);
                cairo_fill(cr);
            } else {
                draw(paint.bitmap, paint.x - control->rect.left, paint.y - control->rect.top);
            }
        }
    }
    return FALSE;
}

gboolean OnBoxKey(GtkWidget*, GdkEventKey* event, gpointer p) {
    auto* run = static_cast<BoxRun*>(p);
    if (run->ended) return FALSE;
    if (event->keyval == GDK_KEY_Escape) {
        run->main.box->PressEscape();
        AfterAction(*run);
        return TRUE;
    }
    if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(run->window));
        if (focus && GTK_IS_BUTTON(focus)) return FALSE;  // the button itself
        if (focus && GTK_IS_TEXT_VIEW(focus) && gtk_text_view_get_editable(GTK_TEXT_VIEW(focus)))
            return FALSE;  // a new line
        run->main.box->PressEnter();
        AfterAction(*run);
        return TRUE;
    }
    return FALSE;
}

gboolean OnBoxDelete(GtkWidget*, GdkEvent*, gpointer p) {
    auto* run = static_cast<BoxRun*>(p);
    if (!run->ended) {
        run->main.box->PressEscape();
        AfterAction(*run);
    }
    // Ended or not (a box that refuses to be cancelled stays), the run destroys it.
    return TRUE;
}

// ---- building ---------------------------------------------------------------------

GtkWidget* NewGrid() {
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    return grid;
}

// Texts longer than this break into lines of about this length (notes, long captions).
constexpr int kLineLength = 48;

void SetLabelText(GtkWidget* label, const std::string& text) {
    gtk_label_set_text_with_mnemonic(GTK_LABEL(label), Mnemonic(Lines(text)).c_str());
    const bool wrap = text.size() > static_cast<size_t>(kLineLength);
    gtk_label_set_line_wrap(GTK_LABEL(label), wrap);
    gtk_label_set_width_chars(GTK_LABEL(label), wrap ? kLineLength * 2 / 3 : -1);
    g_object_set_data_full(G_OBJECT(label), "kivora-text", g_strdup(text.c_str()), g_free);
}

bool LabelShows(GtkWidget* label, const std::string& text) {
    const auto* shown = static_cast<const char*>(g_object_get_data(G_OBJECT(label), "kivora-text"));
    return shown && text == shown;
}

GtkWidget* NewLabel(const std::string& text) {
    GtkWidget* label = gtk_label_new(nullptr);
    SetLabelText(label, text);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_max_width_chars(GTK_LABEL(label), kLineLength);
    return label;
}

void SetButtonFace(GtkWidget* button, const DialogControl& c) {
    if (GtkWidget* image = c.bitmap ? ImageWidget(c.bitmap) : nullptr) {
        gtk_button_set_image(GTK_BUTTON(button), image);
        gtk_button_set_always_show_image(GTK_BUTTON(button), TRUE);
        gtk_button_set_image_position(GTK_BUTTON(button), GTK_POS_TOP);
    }
    g_object_set_data(G_OBJECT(button), "kivora-bitmap", GUINT_TO_POINTER(c.bitmap));
}

GtkWidget* MakeWidget(BoxView& view, const DialogControl& c, std::vector<std::pair<int, GSList*>>& groups) {
    GtkWidget* widget = nullptr;
    switch (c.kind) {
        case ControlKind::Static:
            widget = NewLabel(c.text);
            gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
            break;
        case ControlKind::Picture:
            widget = gtk_drawing_area_new();
            gtk_widget_set_size_request(widget, std::max(1, c.rect.right - c.rect.left),
                                        std::max(1, c.rect.bottom - c.rect.top));
            gtk_widget_set_halign(widget, GTK_ALIGN_CENTER);
            gtk_widget_set_valign(widget, GTK_ALIGN_START);
            gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
            g_signal_connect(widget, "draw", G_CALLBACK(OnPictureDraw), nullptr);
            g_signal_connect(widget, "button-press-event", G_CALLBACK(OnPictureButton), nullptr);
            g_signal_connect(widget, "button-release-event", G_CALLBACK(OnPictureButton), nullptr);
            break;
        case ControlKind::Group: {
            widget = gtk_frame_new(nullptr);
            GtkWidget* caption = gtk_label_new(Plain(c.text).c_str());
            gtk_widget_show(caption);
            gtk_frame_set_label_widget(GTK_FRAME(widget), caption);
            g_object_set_data_full(G_OBJECT(widget), "kivora-text", g_strdup(c.text.c_str()), g_free);
            GtkWidget* inner = NewGrid();
            gtk_container_set_border_width(GTK_CONTAINER(inner), 8);
            gtk_container_add(GTK_CONTAINER(widget), inner);
            g_object_set_data(G_OBJECT(widget), "kivora-grid", inner);
            break;
        }
        case ControlKind::Button:
            widget = c.text.empty() ? gtk_button_new()
                                    : gtk_button_new_with_mnemonic(Mnemonic(c.text).c_str());
            SetButtonFace(widget, c);
            g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), nullptr);
            break;
        case ControlKind::CheckBox:
            widget = gtk_check_button_new_with_mnemonic(Mnemonic(c.text).c_str());
            if (GtkWidget* image = c.bitmap ? ImageWidget(c.bitmap) : nullptr) {
                if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(widget)))
                    gtk_container_remove(GTK_CONTAINER(widget), old);
                gtk_container_add(GTK_CONTAINER(widget), image);
            }
            g_signal_connect(widget, "toggled", G_CALLBACK(OnToggled), nullptr);
            break;
        case ControlKind::RadioButton: {
            GSList** group = nullptr;
            for (auto& [number, list] : groups)
                if (number == c.group) group = &list;
            if (!group) {
                // The group's first member is the one that shows while none is chosen.
                GtkWidget* none = gtk_radio_button_new(nullptr);
                g_object_ref_sink(none);
                view.noneRadios.emplace_back(c.group, none);
                groups.emplace_back(c.group, gtk_radio_button_get_group(GTK_RADIO_BUTTON(none)));
                group = &groups.back().second;
            }
            widget = gtk_radio_button_new_with_mnemonic(*group, Mnemonic(c.text).c_str());
            *group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(widget));
            g_signal_connect(widget, "toggled", G_CALLBACK(OnToggled), nullptr);
            break;
        }
        case ControlKind::Edit:
            if (c.multiline) {
                widget = gtk_text_view_new();
                gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(widget), GTK_WRAP_WORD_CHAR);
                gtk_text_view_set_editable(GTK_TEXT_VIEW(widget), !c.readOnly);
                gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(widget), !c.readOnly);
                GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
                gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
                gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                               GTK_POLICY_AUTOMATIC);
                gtk_widget_set_size_request(scroller, 240, 72);
                gtk_container_add(GTK_CONTAINER(scroller), widget);
                g_object_set_data(G_OBJECT(widget), "kivora-outer", scroller);
                g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), "changed",
                                 G_CALLBACK(OnLinesEdited), widget);
            } else {
                widget = gtk_entry_new();
                gtk_entry_set_width_chars(GTK_ENTRY(widget), c.columnSpan > 1 ? 24 : 8);
                if (c.password) gtk_entry_set_visibility(GTK_ENTRY(widget), FALSE);
                if (c.readOnly) gtk_editable_set_editable(GTK_EDITABLE(widget), FALSE);
                g_signal_connect(widget, "changed", G_CALLBACK(OnEdited), nullptr);
            }
            g_signal_connect(widget, "focus-in-event", G_CALLBACK(OnFocusIn), nullptr);
            break;
        case ControlKind::DropList:
            widget = gtk_combo_box_text_new();
            g_signal_connect(widget, "changed", G_CALLBACK(OnChosen), nullptr);
            break;
        case ControlKind::Slider:
            widget = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
            gtk_widget_set_size_request(widget, 160, -1);
            gtk_scale_set_draw_value(GTK_SCALE(widget), FALSE);
            g_signal_connect(widget, "value-changed", G_CALLBACK(OnSlid), nullptr);
            break;
        case ControlKind::Tabs:
            widget = gtk_notebook_new();
            // The titles in a column beside the page: as many as there are fit.
            gtk_notebook_set_tab_pos(GTK_NOTEBOOK(widget), GTK_POS_LEFT);
            g_signal_connect_after(widget, "switch-page", G_CALLBACK(OnTabSwitched), nullptr);
            break;
    }
    g_object_set_data(G_OBJECT(widget), "kivora-id", GUINT_TO_POINTER(c.id));
    g_object_set_data(G_OBJECT(widget), "kivora-view", &view);
    if (GTK_IS_BUTTON(widget)) {
        g_signal_connect(widget, "enter-notify-event", G_CALLBACK(OnPointerCrossing), nullptr);
        g_signal_connect(widget, "leave-notify-event", G_CALLBACK(OnPointerCrossing), nullptr);
    }
    view.widgets.emplace_back(c.id, widget);
    return widget;
}

// Fills `view.grid` with the box's controls; the dialog's own buttons go to `buttons`
// (none for a page, whose buttons stay on its grid).
void BuildView(BoxView& view, GtkWidget* buttons) {
    DialogBox& box = *view.box;
    view.grid = NewGrid();
    std::vector<std::pair<int, GSList*>> groups;
    for (const DialogControl& c : box.Controls()) MakeWidget(view, c, groups);

    auto gridOf = [&](uint32_t container) -> GtkWidget* {
        if (container != 0)
            for (auto& [id, widget] : view.widgets)
                if (id == container && GTK_IS_FRAME(widget))
                    return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), "kivora-grid"));
        return view.grid;
    };
    // Rows below the placed ones for the controls without a place.
    int nextRow = 0;
    for (const DialogControl& c : box.Controls())
        if (c.row >= 0 && (c.container == 0 || gridOf(c.container) == view.grid))
            nextRow = std::max(nextRow, c.row + 1);
    const std::vector<DialogControl>& controls = box.Controls();
    // Without a place: a caption and the field after it share a row (caption, field,
    // then the short unit captions that follow the field); anything else has a row of
    // its own.
    auto unplacedField = [&](size_t i) {
        return i < controls.size() && controls[i].row == DialogControl::kNoPlace &&
               IsField(controls[i].kind);
    };
    int column = 0;  // the next free column of an open row; 0: no row is open
    for (size_t i = 0; i < controls.size(); ++i) {
        const DialogControl& c = controls[i];
        GtkWidget* outer = OuterOf(view.widgets[i].second);
        const bool toButtons = c.row == DialogControl::kButtonRow ||
                               (c.row == DialogControl::kNoPlace && IsDialogButton(c));
        if (toButtons && buttons) {
            gtk_container_add(GTK_CONTAINER(buttons), outer);
            // The box's own buttons at the right end, the others at the left.
            if (!IsDialogButton(c))
                gtk_button_box_set_child_secondary(GTK_BUTTON_BOX(buttons), outer, TRUE);
            continue;
        }
        if (c.row >= 0) {
            GtkWidget* grid = gridOf(c.container);
            if (IsField(c.kind) || c.kind == ControlKind::Tabs || c.kind == ControlKind::Group)
                gtk_widget_set_hexpand(outer, TRUE);
            // A button of text keeps its own width; a picture button fills its cell.
            if (c.kind == ControlKind::Button && !c.bitmap && !c.text.empty())
                gtk_widget_set_halign(outer, GTK_ALIGN_START);
            gtk_grid_attach(GTK_GRID(grid), outer, c.column, c.row, std::max(1, c.columnSpan), 1);
            continue;
        }
        const bool field = IsField(c.kind);
        const bool unit = c.kind == ControlKind::Static && !c.text.empty() && c.text.size() <= 4;
        if (field) gtk_widget_set_hexpand(outer, TRUE);
        if (column == 1 && field) {  // the field of the caption before it
            gtk_grid_attach(GTK_GRID(view.grid), outer, 1, nextRow, 1, 1);
            column = 2;
            continue;
        }
        if (column >= 2 && unit) {
            gtk_grid_attach(GTK_GRID(view.grid), outer, column++, nextRow, 1, 1);
            continue;
        }
        if (column > 0) ++nextRow;
        column = 0;
        if (c.kind == ControlKind::Static && !unit && unplacedField(i + 1)) {
            gtk_grid_attach(GTK_GRID(view.grid), outer, 0, nextRow, 1, 1);
            column = 1;
        } else if (field) {
            gtk_grid_attach(GTK_GRID(view.grid), outer, 1, nextRow, 1, 1);
            column = 2;
        } else {
            if (!field) gtk_widget_set_halign(outer, GTK_ALIGN_START);
            gtk_grid_attach(GTK_GRID(view.grid), outer, 0, nextRow++, 3, 1);
        }
    }
    // Captions name their fields: the label's access key goes there, and the field reads
    // as labelled by it. Without a place a caption names the field beside it.
    for (size_t i = 0; i < controls.size(); ++i) {
        const DialogControl& c = controls[i];
        GtkWidget* label = view.widgets[i].second;
        if (c.kind == ControlKind::Group) label = gtk_frame_get_label_widget(GTK_FRAME(label));
        else if (c.kind != ControlKind::Static) continue;
        uint32_t target = c.labelFor;
        if (!target && c.row == DialogControl::kNoPlace && i + 1 < controls.size() &&
            controls[i + 1].row == DialogControl::kNoPlace && IsField(controls[i + 1].kind))
            target = controls[i + 1].id;
        if (!target) continue;
        for (auto& [id, widget] : view.widgets)
            if (id == target && !GTK_IS_LABEL(widget)) {
                gtk_label_set_mnemonic_widget(GTK_LABEL(label), widget);
                break;
            }
    }
}

// The places of the controls as laid out, written back to the box; the first time, the
// box paints its pictures there.
void PlaceSoon(BoxView& view);

void Place(BoxView& view) {
    view.placing = 0;
    BoxRun& run = *view.run;
    if (run.ended) return;
    for (auto& [id, widget] : view.widgets) {
        DialogControl* control = view.box->Find(id);
        GtkWidget* outer = OuterOf(widget);
        if (!control || !gtk_widget_get_visible(outer) || !gtk_widget_get_mapped(outer)) continue;
        int x = 0, y = 0;
        if (!gtk_widget_translate_coordinates(outer, view.grid, 0, 0, &x, &y)) continue;
        const int width = gtk_widget_get_allocated_width(outer);
        const int height = gtk_widget_get_allocated_height(outer);
        control->rect = Rect{x, y, x + width, y + height};
    }
    if (!view.painted) {
        view.painted = true;
        view.box->Send(WM_PAINT);
    }
    AfterAction(run);
}

void PlaceSoon(BoxView& view) {
    if (view.placing) return;
    view.placing = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            Place(*static_cast<BoxView*>(p));
            return G_SOURCE_REMOVE;
        },
        &view, nullptr);
}

void OnGridPlaced(GtkWidget*, GdkRectangle*, gpointer p) {
    PlaceSoon(*static_cast<BoxView*>(p));
}

// A view's widgets forget it before they go, so that a signal still on its way to one
// of them finds no view.
void ForgetView(BoxView& view) {
    if (view.placing) g_source_remove(view.placing);
    view.placing = 0;
    for (auto& [id, widget] : view.widgets) g_object_set_data(G_OBJECT(widget), "kivora-view", nullptr);
    for (auto& [group, none] : view.noneRadios) {
        gtk_widget_destroy(none);
        g_object_unref(none);
    }
    view.noneRadios.clear();
}

void DropView(std::unique_ptr<BoxView>& view) {
    if (!view) return;
    ForgetView(*view);
    if (view->grid) gtk_widget_destroy(view->grid);
    view.reset();
}

// Shows the page the tab control has now in its selected tab.
void ShowPage(BoxRun& run, DialogBox* page) {
    DropView(run.page);
    if (!page || !run.notebook) return;
    const int index = gtk_notebook_get_current_page(GTK_NOTEBOOK(run.notebook));
    GtkWidget* holder = gtk_notebook_get_nth_page(GTK_NOTEBOOK(run.notebook), index);
    if (!holder) return;
    run.page = std::make_unique<BoxView>();
    run.page->run = &run;
    run.page->box = page;
    BuildView(*run.page, nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(run.page->grid), 10);
    g_signal_connect(run.page->grid, "size-allocate", G_CALLBACK(OnGridPlaced), run.page.get());
    gtk_container_add(GTK_CONTAINER(holder), run.page->grid);
    gtk_widget_show_all(run.page->grid);
    // The box keeps the size of its largest page so far: it does not jump with every tab.
    int width = 0, height = 0, shownWidth = 0, shownHeight = 0;
    gtk_widget_get_preferred_width(run.notebook, nullptr, &width);
    gtk_widget_get_preferred_height(run.notebook, nullptr, &height);
    gtk_widget_get_size_request(run.notebook, &shownWidth, &shownHeight);
    gtk_widget_set_size_request(run.notebook, std::max(width, shownWidth), std::max(height, shownHeight));
}

GtkWidget* Build(BoxRun& run) {
    DialogBox& box = *run.main.box;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), box.GetCaption().c_str());
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
    gtk_container_set_border_width(GTK_CONTAINER(outer), 10);
    gtk_container_add(GTK_CONTAINER(window), outer);
    GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(buttons), 6);

    BuildView(run.main, buttons);
    g_signal_connect(run.main.grid, "size-allocate", G_CALLBACK(OnGridPlaced), &run.main);
    for (auto& [id, widget] : run.main.widgets)
        if (GTK_IS_NOTEBOOK(widget) && !run.notebook) {
            run.notebook = widget;
            run.tabsId = id;
        }

    // What does not fit on the screen scrolls.
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    Rect area{0, 0, 1024, 768};
    WorkArea(&area);
    gtk_scrolled_window_set_max_content_width(GTK_SCROLLED_WINDOW(scroller),
                                              std::max(200, area.right - area.left - 60));
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller),
                                               std::max(150, area.bottom - area.top - 150));
    gtk_container_add(GTK_CONTAINER(scroller), run.main.grid);
    if (GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scroller)); viewport && GTK_IS_VIEWPORT(viewport))
        gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
    gtk_box_pack_start(GTK_BOX(outer), scroller, TRUE, TRUE, 0);
    GList* inRow = gtk_container_get_children(GTK_CONTAINER(buttons));
    if (inRow) gtk_box_pack_end(GTK_BOX(outer), buttons, FALSE, FALSE, 0);
    else gtk_widget_destroy(buttons);
    g_list_free(inRow);

    gtk_widget_add_events(window, GDK_POINTER_MOTION_MASK);
    g_signal_connect(window, "motion-notify-event", G_CALLBACK(OnBoxMotion), &run);
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnBoxKey), &run);
    g_signal_connect(window, "delete-event", G_CALLBACK(OnBoxDelete), &run);
    return window;
}

// Brings a view's widgets up to date with its box's model.
void SyncView(BoxRun& run, BoxView& view) {
    DialogBox& box = *view.box;
    // The paints since the last look: each picture shows what was last painted on it.
    std::vector<uint32_t> repainted;
    for (const DialogPaint& paint : box.Paints()) {
        const int px = paint.fill ? paint.rect.left : paint.x;
        const int py = paint.fill ? paint.rect.top : paint.y;
        for (const DialogControl& c : box.Controls()) {
            if (c.kind != ControlKind::Picture || !c.visible) continue;
            if (px < c.rect.left || py < c.rect.top || px >= std::max(c.rect.right, c.rect.left + 1) ||
                py >= std::max(c.rect.bottom, c.rect.top + 1))
                continue;
            std::vector<DialogPaint>* layers = nullptr;
            for (auto& [id, paints] : view.layers)
                if (id == c.id) layers = &paints;
            if (!layers) {
                view.layers.emplace_back(c.id, std::vector<DialogPaint>{});
                layers = &view.layers.back().second;
            }
            if (std::find(repainted.begin(), repainted.end(), c.id) == repainted.end()) {
                repainted.push_back(c.id);
                layers->clear();
            }
            layers->push_back(paint);
            break;
        }
    }
    box.ClearPaints();

    for (auto& [id, widget] : view.widgets) {
        const DialogControl* c = box.Find(id);
        if (!c) continue;
        GtkWidget* outer = OuterOf(widget);
        gtk_widget_set_sensitive(outer, c->enabled);
        gtk_widget_set_visible(outer, c->visible);
        switch (c->kind) {
            case ControlKind::Static:
                if (!LabelShows(widget, c->text)) SetLabelText(widget, c->text);
                break;
            case ControlKind::Group:
                if (GtkWidget* caption = gtk_frame_get_label_widget(GTK_FRAME(widget));
                    caption && !LabelShows(widget, c->text)) {
                    gtk_label_set_text(GTK_LABEL(caption), Plain(c->text).c_str());
                    g_object_set_data_full(G_OBJECT(widget), "kivora-text", g_strdup(c->text.c_str()),
                                           g_free);
                }
                break;
            case ControlKind::Picture:
                if (std::find(repainted.begin(), repainted.end(), id) != repainted.end() ||
                    GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(widget), "kivora-bitmap")) != c->bitmap) {
                    g_object_set_data(G_OBJECT(widget), "kivora-bitmap", GUINT_TO_POINTER(c->bitmap));
                    gtk_widget_queue_draw(widget);
                }
                break;
            case ControlKind::Button:
                if (GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(widget), "kivora-bitmap")) != c->bitmap)
                    SetButtonFace(widget, *c);
                if (GtkWidget* label = LabelInside(widget); label && !LabelShows(label, c->text) &&
                                                              !c->text.empty())
                    SetLabelText(label, c->text);
                break;
            case ControlKind::CheckBox:
            case ControlKind::RadioButton:
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), c->checked);
                break;
            case ControlKind::Edit:
                if (GTK_IS_TEXT_VIEW(widget)) {
                    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
                    GtkTextIter start, end;
                    gtk_text_buffer_get_bounds(buffer, &start, &end);
                    gchar* shown = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
                    const std::string lines = Lines(c->text);
                    if (lines != (shown ? shown : "")) gtk_text_buffer_set_text(buffer, lines.c_str(), -1);
                    g_free(shown);
                } else if (c->text != gtk_entry_get_text(GTK_ENTRY(widget))) {
                    gtk_entry_set_text(GTK_ENTRY(widget), c->text.c_str());
                    if (c->textSelected) gtk_editable_select_region(GTK_EDITABLE(widget), 0, -1);
                }
                break;
            case ControlKind::DropList: {
                auto* combo = GTK_COMBO_BOX_TEXT(widget);
                GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
                const int shown = gtk_tree_model_iter_n_children(model, nullptr);
                if (shown != static_cast<int>(c->items.size())) {
                    gtk_combo_box_text_remove_all(combo);
                    for (const std::string& item : c->items)
                        gtk_combo_box_text_append_text(combo, item.c_str());
                }
                if (gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) != c->selection)
                    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), c->selection);
                break;
            }
            case ControlKind::Slider:
                gtk_range_set_range(GTK_RANGE(widget), c->rangeMin,
                                    std::max(c->rangeMin + 1, c->rangeMax));
                gtk_range_set_value(GTK_RANGE(widget), c->position);
                break;
            case ControlKind::Tabs: {
                if (widget != run.notebook) break;
                auto* notebook = GTK_NOTEBOOK(widget);
                if (gtk_notebook_get_n_pages(notebook) != static_cast<int>(c->items.size())) {
                    DropView(run.page);
                    while (gtk_notebook_get_n_pages(notebook) > 0) gtk_notebook_remove_page(notebook, -1);
                    for (const std::string& title : c->items) {
                        GtkWidget* holder = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
                        gtk_widget_show(holder);
                        gtk_notebook_append_page(notebook, holder, gtk_label_new(Plain(title).c_str()));
                    }
                }
                if (c->selection >= 0 && c->selection < gtk_notebook_get_n_pages(notebook) &&
                    gtk_notebook_get_current_page(notebook) != c->selection)
                    gtk_notebook_set_current_page(notebook, c->selection);
                if (!run.page ? c->page != nullptr : run.page->box != c->page) ShowPage(run, c->page);
                break;
            }
        }
    }
    // A radio group with none chosen shows none chosen.
    for (auto& [group, none] : view.noneRadios) {
        bool any = false;
        for (const DialogControl& c : box.Controls())
            any = any || (c.kind == ControlKind::RadioButton && c.group == group && c.checked);
        if (!any) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(none), TRUE);
    }
}

void Sync(BoxRun& run) {
    ++run.quiet;
    SyncView(run, run.main);
    if (run.page) SyncView(run, *run.page);
    --run.quiet;
}

Rect ScreenRectOf(GtkWidget* widget, GtkWidget* top) {
    int x = 0, y = 0, ox = 0, oy = 0;
    gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
    if (GdkWindow* shown = gtk_widget_get_window(top)) gdk_window_get_origin(shown, &ox, &oy);
    return Rect{ox + x, oy + y, ox + x + gtk_widget_get_allocated_width(widget),
                oy + y + gtk_widget_get_allocated_height(widget)};
}

void DescribeView(const BoxRun& run, const BoxView& view, ShownDialog& shown) {
    for (const auto& [id, widget] : view.widgets) {
        const DialogControl* c = view.box->Find(id);
        GtkWidget* outer = OuterOf(widget);
        if (!c || !gtk_widget_get_mapped(outer)) continue;
        if (GTK_IS_NOTEBOOK(widget)) {
            // Each tab as a person reads and clicks it; the current one is checked.
            GtkNotebook* notebook = GTK_NOTEBOOK(widget);
            for (int i = 0; i < gtk_notebook_get_n_pages(notebook); ++i) {
                GtkWidget* tab = gtk_notebook_get_tab_label(notebook, gtk_notebook_get_nth_page(notebook, i));
                if (!tab || !gtk_widget_get_mapped(tab)) continue;
                ShownControl title;
                title.id = id;
                title.kind = ControlKind::Tabs;
                title.rect = ScreenRectOf(tab, run.window);
                if (GtkWidget* label = LabelInside(tab)) title.text = gtk_label_get_text(GTK_LABEL(label));
                title.checked = i == gtk_notebook_get_current_page(notebook);
                shown.controls.push_back(std::move(title));
            }
            continue;
        }
        ShownControl control;
        control.id = id;
        control.kind = c->kind;
        control.rect = ScreenRectOf(outer, run.window);
        if (GTK_IS_ENTRY(widget)) {
            control.text = gtk_entry_get_text(GTK_ENTRY(widget));
        } else if (GTK_IS_TEXT_VIEW(widget)) {
            GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
            GtkTextIter start, end;
            gtk_text_buffer_get_bounds(buffer, &start, &end);
            gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
            control.text = text ? text : "";
            g_free(text);
        } else if (GTK_IS_COMBO_BOX_TEXT(widget)) {
            gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(widget));
            control.text = text ? text : "";
            g_free(text);
        } else if (GtkWidget* label = LabelInside(widget)) {
            control.text = gtk_label_get_text(GTK_LABEL(label));
        }
        if (GTK_IS_TOGGLE_BUTTON(widget))
            control.checked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget));
        if (GTK_IS_BUTTON(widget)) {
            GtkWidget* image = GTK_IS_CHECK_BUTTON(widget) ? gtk_bin_get_child(GTK_BIN(widget))
                                                           : gtk_button_get_image(GTK_BUTTON(widget));
            control.picture = image && GTK_IS_IMAGE(image) && gtk_widget_get_visible(image);
        } else if (GTK_IS_DRAWING_AREA(widget)) {
            const std::vector<DialogPaint>* layers = LayersOf(view, id);
            control.picture = (c->bitmap && FindDialogImage(c->bitmap)) || (layers && !layers->empty());
        }
        for (const auto& [other, candidate] : view.widgets) {
            GtkWidget* label = GTK_IS_FRAME(candidate) ? gtk_frame_get_label_widget(GTK_FRAME(candidate))
                                                       : candidate;
            if (label && GTK_IS_LABEL(label) && gtk_label_get_mnemonic_widget(GTK_LABEL(label)) == widget &&
                gtk_widget_get_mapped(label))
                control.label = gtk_label_get_text(GTK_LABEL(label));
        }
        shown.controls.push_back(std::move(control));
    }
}

}  // namespace

gint RunDialogAbove(GtkWidget* dialog, WindowHandle owner) {
    OpenAbove(GTK_WINDOW(dialog), owner);
    return RunGtkDialog(dialog, owner);
}

uint32_t TrackMenu(const Menu& menu, int screenX, int screenY, MenuNeighbours* neighbours) {
    AdoptUiThread();
    return OnUi<uint32_t>([&]() -> uint32_t {
        MenuRun run;
        run.neighbours = neighbours;
        GtkWidget* shell = BuildMenu(menu, &run);
        run.root = shell;
        // The loop ends once the event that dismissed the menu is fully handled (the
        // menu reports its item after it went away). At the priority of the display's
        // events and tasks: as a plain idle it would wait behind them, for as long as
        // the view keeps drawing, while clicks meant for after the menu were handled
        // inside its loop. The source belongs to this run and goes with it when the
        // loop ended otherwise (a quit).
        g_signal_connect(shell, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer p) {
                             auto* r = static_cast<MenuRun*>(p);
                             if (r->ending) return;
                             r->ending = g_idle_add_full(
                                 G_PRIORITY_DEFAULT,
                                 [](gpointer q) -> gboolean {
                                     auto* ended = static_cast<MenuRun*>(q);
                                     ended->ending = 0;
                                     ended->loop.End(0);
                                     return G_SOURCE_REMOVE;
                                 },
                                 r, nullptr);
                         }),
                         &run);
        GdkWindow* root = gdk_get_default_root_window();
        const GdkRectangle at{screenX, screenY, 1, 1};
        // The menu grabs the pointer and keys for the event that opened it: a press of
        // the pointer when the caller is not handling one.
        GdkEvent* trigger = gtk_get_current_event();
        if (!trigger) {
            trigger = gdk_event_new(GDK_BUTTON_PRESS);
            trigger->button.window = GDK_WINDOW(g_object_ref(root));
            trigger->button.time = GDK_CURRENT_TIME;
            trigger->button.button = 3;
            GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
            if (seat) gdk_event_set_device(trigger, gdk_seat_get_pointer(seat));
        }
        gtk_menu_popup_at_rect(GTK_MENU(shell), root, &at, GDK_GRAVITY_NORTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, trigger);
        if (!gtk_widget_get_visible(shell)) {
            gdk_event_free(trigger);
            gtk_widget_destroy(shell);
            return 0;
        }
        // Without an event of GTK's own the menu may not hold the pointer and keys:
        // it takes them here, so that keys and clicks elsewhere reach it.
        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
        GdkWindow* popup = gtk_widget_get_window(gtk_widget_get_toplevel(shell));
        if (seat && popup)
            gdk_seat_grab(seat, popup, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, trigger, nullptr,
                          nullptr);
        // A menu opened by a press stays open when the button comes up again off its
        // items (the release of the click that opened it, which may still wait in GTK's
        // queue); a release on an item picks it, as a press dragged there does.
        static int firstRelease;
        if (PointerButtonPending())
            g_signal_connect(
                shell, "button-release-event",
                G_CALLBACK(+[](GtkWidget* menu, GdkEventButton* event, gpointer) -> gboolean {
                    // Only the first release: later ones are the person's clicks. The
                    // button is up again for our windows too, which do not see it.
                    g_signal_handlers_disconnect_matched(menu, G_SIGNAL_MATCH_DATA, 0, 0,
                                                         nullptr, nullptr, &firstRelease);
                    ForgetPointerButton(event->button);
                    return !OnMenu(menu, event->x_root, event->y_root);
                }),
                &firstRelease);
        gdk_event_free(trigger);
        run.loop.Run();
        if (seat) gdk_seat_ungrab(seat);
        // Taking the menu down deactivates it once more when a quit ended the loop
        // while it was open: nothing of this run may be reached after it returns.
        g_signal_handlers_disconnect_matched(shell, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                             nullptr, &run);
        gtk_widget_destroy(shell);
        if (run.ending) g_source_remove(run.ending);
        return run.chosen;
    });
}

MessageAnswer ShowMessage(const MessageBoxRequest& request) {
    AdoptUiThread();
    return OnUi<MessageAnswer>([&] {
        GtkMessageType type = GTK_MESSAGE_OTHER;
        switch (request.icon) {
            case MessageIcon::Information:
                type = GTK_MESSAGE_INFO;
                break;
            case MessageIcon::Question:
                type = GTK_MESSAGE_QUESTION;
                break;
            case MessageIcon::Warning:
                type = GTK_MESSAGE_WARNING;
                break;
            case MessageIcon::Error:
                type = GTK_MESSAGE_ERROR;
                break;
            case MessageIcon::None:
                break;
        }
        GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type,
                                                   GTK_BUTTONS_NONE, "%s", request.text.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), request.caption.c_str());
        OpenAbove(GTK_WINDOW(dialog), request.parent);
        if (request.systemModal) gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        gint first = GTK_RESPONSE_OK;
        switch (request.buttons) {
            case MessageButtons::Ok:
                gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
                break;
            case MessageButtons::OkCancel:
                gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK, "_Cancel",
                                       GTK_RESPONSE_CANCEL, nullptr);
                break;
            case MessageButtons::YesNo:
                gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Yes", GTK_RESPONSE_YES, "_No",
                                       GTK_RESPONSE_NO, nullptr);
                first = GTK_RESPONSE_YES;
                break;
            case MessageButtons::YesNoCancel:
                gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Yes", GTK_RESPONSE_YES, "_No",
                                       GTK_RESPONSE_NO, "_Cancel", GTK_RESPONSE_CANCEL, nullptr);
                first = GTK_RESPONSE_YES;
                break;
        }
        // The first button is the default, as the callers expect of Enter.
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), first);
        const gint response = RunGtkDialog(dialog, request.parent);
        gtk_widget_destroy(dialog);
        return AnswerOf(response);
    });
}

bool ChooseFile(const FileDialogRequest& request, std::string* chosen) {
    std::string path;
    AdoptUiThread();
    const bool ok = OnUi<bool>([&] {
        const bool save = request.kind == FileDialogKind::Save;
        GtkWidget* dialog = gtk_file_chooser_dialog_new(
            save ? "Save As" : "Open", nullptr,
            save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
            GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        OpenAbove(GTK_WINDOW(dialog), request.owner);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_local_only(chooser, TRUE);
        if (save)
            gtk_file_chooser_set_do_overwrite_confirmation(
                chooser, (request.flags & kOverwritePrompt) != 0);
        if (!request.filterPattern.empty()) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, request.filterName.empty()
                                                 ? request.filterPattern.c_str()
                                                 : request.filterName.c_str());
            // "*.kvp;*.kvr": several patterns.
            size_t start = 0;
            while (start <= request.filterPattern.size()) {
                size_t end = request.filterPattern.find(';', start);
                if (end == std::string::npos) end = request.filterPattern.size();
                const std::string pattern = request.filterPattern.substr(start, end - start);
                if (!pattern.empty()) gtk_file_filter_add_pattern(filter, pattern.c_str());
                start = end + 1;
            }
            gtk_file_chooser_add_filter(chooser, filter);
        }
        if (!request.initialPath.empty()) {
            const std::string& initial = request.initialPath;
            const size_t slash = initial.find_last_of('/');
            if (slash != std::string::npos)
                gtk_file_chooser_set_current_folder(
                    chooser, slash == 0 ? "/" : initial.substr(0, slash).c_str());
            const std::string name = slash == std::string::npos ? initial : initial.substr(slash + 1);
            if (save && !name.empty()) gtk_file_chooser_set_current_name(chooser, name.c_str());
        }
        const gint response = RunGtkDialog(dialog, request.owner);
        bool accepted = false;
        if (response == GTK_RESPONSE_ACCEPT) {
            gchar* file = gtk_file_chooser_get_filename(chooser);
            if (file) {
                path = file;
                accepted = !path.empty();
            }
            g_free(file);
        }
        gtk_widget_destroy(dialog);
        if (accepted && !save && (request.flags & kFileMustExist) &&
            !g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
            accepted = false;
        return accepted;
    });
    if (ok && chosen) *chosen = path;
    return ok;
}

int RunDialog(DialogBox& box, WindowHandle owner) {
    AdoptUiThread();
    return OnUi<int>([&]() -> int {
        if (box.IsEnded()) return box.GetEndCode();
        BoxRun run;
        run.main.run = &run;
        run.main.box = &box;
        run.window = Build(run);
        const bool onScreen = box.IsCentredOnScreen();
        if (onScreen)
            gtk_window_set_keep_above(GTK_WINDOW(run.window), TRUE);
        else
            OpenAbove(GTK_WINDOW(run.window), owner);
        gtk_window_set_modal(GTK_WINDOW(run.window), TRUE);
        Sync(run);
        // The controls show first, so that the box is placed at the size it shows at: a
        // box placed at its empty size ran off the screen's edge without a window manager.
        if (GtkWidget* content = gtk_bin_get_child(GTK_BIN(run.window)))
            gtk_widget_show_all(content);
        for (auto& [group, none] : run.main.noneRadios) gtk_widget_hide(none);
        Sync(run);  // hidden controls stay hidden after show_all
        PlaceDialog(run.window, owner, onScreen);
        gtk_widget_show(run.window);
        Runs().push_back(&run);
        gtk_window_present(GTK_WINDOW(run.window));
        TakeKeyboardWhenShown(run.window);
        // The control the box gave the focus to has it on the display too.
        for (auto& [id, widget] : run.main.widgets) {
            if (id != box.GetFocus() || !gtk_widget_get_can_focus(widget)) continue;
            ++run.quiet;
            gtk_widget_grab_focus(widget);
            --run.quiet;
            const DialogControl* c = box.Find(id);
            if (GTK_IS_ENTRY(widget) && c && c->textSelected) {
                // Selected at once, so that the first key typed replaces the text, and
                // again once the box shows, should showing it have lost the selection.
                gtk_editable_select_region(GTK_EDITABLE(widget), 0, -1);
                SelectAllSoon(widget);
            }
            break;
        }
        // Code may change the controls at any time (timers, other windows) or end the box
        // (a close from another thread): keep up.
        const guint refresh = g_timeout_add(
            100,
            [](gpointer p) -> gboolean {
                auto* r = static_cast<BoxRun*>(p);
                if (!r->ended) AfterAction(*r);
                return G_SOURCE_CONTINUE;
            },
            &run);
        FocusReturn focus(run.window);
        const int code = run.loop.Run();
        g_source_remove(refresh);
        Runs().erase(std::find(Runs().begin(), Runs().end(), &run));
        focus.Give();
        DropView(run.page);
        ForgetView(run.main);
        GdkDisplay* display = gtk_widget_get_display(run.window);
        gtk_widget_destroy(run.window);
        // The box leaves the screen now, not at this thread's next turn of its loop: the
        // caller may go on to work that does not pump, and the box would stay meanwhile.
        gdk_display_flush(display);
        return box.IsEnded() ? box.GetEndCode() : code;
    });
}

std::vector<ShownDialog> DescribeDialogs() {
    AdoptUiThread();
    return OnUi<std::vector<ShownDialog>>([]() {
        std::vector<ShownDialog> dialogs;
        for (const BoxRun* run : Runs()) {
            if (!gtk_widget_get_mapped(run->window)) continue;
            ShownDialog shown;
            shown.caption = gtk_window_get_title(GTK_WINDOW(run->window));
            shown.rect = ScreenRectOf(run->window, run->window);
            GdkDisplay* display = gtk_widget_get_display(run->window);
            GdkWindow* window = gtk_widget_get_window(run->window);
            if (GdkMonitor* monitor = window ? gdk_display_get_monitor_at_window(display, window) : nullptr) {
                GdkRectangle area;
                gdk_monitor_get_workarea(monitor, &area);
                shown.screen = Rect{area.x, area.y, area.x + area.width, area.y + area.height};
            }
            DescribeView(*run, run->main, shown);
            if (run->page) DescribeView(*run, *run->page, shown);
            dialogs.push_back(std::move(shown));
        }
        return dialogs;
    });
}

}  // namespace platform::display
