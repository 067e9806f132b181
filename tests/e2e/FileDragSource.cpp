// A file manager's window for the end-to-end scenarios: it shows one file's name, and a
// press and drag on it carries the file out as a file manager's drag does, as
// "text/uri-list" (and its address as text), through the desktop's drag and drop.
//
//   kivora-file-drag-source <path of the file> <window title> [<x> <y>]

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

namespace {

std::string address;

enum Offer : guint { kUriList = 0, kText = 1 };

void OnDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint info, guint,
               gpointer) {
    if (info == kUriList) {
        gchar* uris[] = {const_cast<gchar*>(address.c_str()), nullptr};
        gtk_selection_data_set_uris(selection, uris);
    } else {
        gtk_selection_data_set_text(selection, address.c_str(), -1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 3) {
        g_printerr("usage: %s <file> <title> [<x> <y>]\n", argv[0]);
        return 2;
    }
    gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
    if (!uri) {
        g_printerr("not an absolute path: %s\n", argv[1]);
        return 2;
    }
    address = uri;
    g_free(uri);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argv[2]);
    gtk_window_set_default_size(GTK_WINDOW(window), 160, 100);
    if (argc > 4) gtk_window_move(GTK_WINDOW(window), std::atoi(argv[3]), std::atoi(argv[4]));
    GtkWidget* item = gtk_event_box_new();
    gchar* name = g_path_get_basename(argv[1]);
    gtk_container_add(GTK_CONTAINER(item), gtk_label_new(name));
    g_free(name);
    gtk_container_add(GTK_CONTAINER(window), item);

    static const GtkTargetEntry offers[] = {
        {const_cast<gchar*>("text/uri-list"), 0, kUriList},
        {const_cast<gchar*>("text/plain"), 0, kText},
    };
    // Copied or linked, never moved: the file stays where it is.
    gtk_drag_source_set(item, GDK_BUTTON1_MASK, offers, G_N_ELEMENTS(offers),
                        GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_LINK));
    g_signal_connect(item, "drag-data-get", G_CALLBACK(OnDataGet), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
