// Another program's window for the end-to-end scenarios, that a press and drag carries
// items out of through the desktop's drag and drop: a file manager's files (absolute
// paths) as "text/uri-list" and their addresses as text, or a browser's link (an http
// address) as a browser offers it: "text/uri-list", "text/x-moz-url" (UTF-16: the
// address, a line break, its title) and the address as text. It shows the first item's
// name. It writes a line as a drag begins ("begun"), one when it fails ("failed
// <result>"), and one as it ends: "taken <action>" when the drop target took it,
// "refused" when it did not.
//
//   kivora-file-drag-source <window title> <x> <y> <path or address>...

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> addresses;
bool failed = false;

enum Offer : guint { kUriList = 0, kText = 1, kMozUrl = 2 };

bool IsWebAddress(const std::string& item) {
    return g_ascii_strncasecmp(item.c_str(), "http://", 7) == 0 ||
           g_ascii_strncasecmp(item.c_str(), "https://", 8) == 0;
}

void OnDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint info, guint,
               gpointer) {
    if (info == kUriList) {
        std::vector<gchar*> uris;
        for (const std::string& address : addresses)
            uris.push_back(const_cast<gchar*>(address.c_str()));
        uris.push_back(nullptr);
        gtk_selection_data_set_uris(selection, uris.data());
    } else if (info == kMozUrl) {
        const std::string& address = addresses.front();
        const std::string text = address + "\n" + address.substr(address.find_last_of('/') + 1);
        glong written = 0;
        gunichar2* wide = g_utf8_to_utf16(text.c_str(), -1, nullptr, &written, nullptr);
        gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                               reinterpret_cast<const guchar*>(wide),
                               static_cast<gint>(written * 2));
        g_free(wide);
    } else {
        std::string text;
        for (const std::string& address : addresses) text += (text.empty() ? "" : "\n") + address;
        gtk_selection_data_set_text(selection, text.c_str(), -1);
    }
}

void OnBegin(GtkWidget*, GdkDragContext*, gpointer) {
    std::printf("begun\n");
    std::fflush(stdout);
}

gboolean OnFailed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer) {
    std::printf("failed %d\n", static_cast<int>(result));
    std::fflush(stdout);
    failed = true;
    return FALSE;
}

void OnEnd(GtkWidget*, GdkDragContext* context, gpointer) {
    const GdkDragAction action = gdk_drag_context_get_selected_action(context);
    if (failed || action == 0)
        std::printf("refused\n");
    else
        std::printf("taken %s\n", action == GDK_ACTION_LINK ? "link"
                                  : action == GDK_ACTION_COPY ? "copy"
                                                              : "move");
    std::fflush(stdout);
    failed = false;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 5) {
        g_printerr("usage: %s <title> <x> <y> <path or address>...\n", argv[0]);
        return 2;
    }
    bool link = false;
    for (int i = 4; i < argc; ++i) {
        const std::string item = argv[i];
        if (IsWebAddress(item)) {
            addresses.push_back(item);
            link = true;
            continue;
        }
        gchar* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
        if (!uri) {
            g_printerr("not an absolute path: %s\n", argv[i]);
            return 2;
        }
        addresses.push_back(uri);
        g_free(uri);
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argv[1]);
    gtk_window_set_default_size(GTK_WINDOW(window), 160, 100);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
    GtkWidget* item = gtk_event_box_new();
    gchar* name = g_path_get_basename(argv[4]);
    gtk_container_add(GTK_CONTAINER(item), gtk_label_new(name));
    g_free(name);
    gtk_container_add(GTK_CONTAINER(window), item);

    static const GtkTargetEntry files[] = {
        {const_cast<gchar*>("text/uri-list"), 0, kUriList},
        {const_cast<gchar*>("text/plain"), 0, kText},
    };
    static const GtkTargetEntry links[] = {
        {const_cast<gchar*>("text/x-moz-url"), 0, kMozUrl},
        {const_cast<gchar*>("text/uri-list"), 0, kUriList},
        {const_cast<gchar*>("text/plain"), 0, kText},
    };
    // Copied or linked, never moved: the file stays where it is.
    if (link)
        gtk_drag_source_set(item, GDK_BUTTON1_MASK, links, G_N_ELEMENTS(links),
                            GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_LINK));
    else
        gtk_drag_source_set(item, GDK_BUTTON1_MASK, files, G_N_ELEMENTS(files),
                            GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_LINK));
    g_signal_connect(item, "drag-data-get", G_CALLBACK(OnDataGet), nullptr);
    g_signal_connect(item, "drag-begin", G_CALLBACK(OnBegin), nullptr);
    g_signal_connect(item, "drag-failed", G_CALLBACK(OnFailed), nullptr);
    g_signal_connect(item, "drag-end", G_CALLBACK(OnEnd), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
