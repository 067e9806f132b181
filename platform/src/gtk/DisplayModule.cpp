// The module's table of entry points (see DisplayBackend.h). Everything else in the
// module is hidden: its definitions of the display's functions bind to each other here,
// never to the layer's forwarders of the same names.

#include "../DisplayBackend.h"

extern "C" __attribute__((visibility("default"))) const platform::display::Backend*
KivoraDisplayBackend() {
    namespace d = platform::display;
    namespace g = platform::glx;
    static const d::Backend table = {
        &d::Active,
        &d::DisplayName,
        &d::OnUiThread,
        &d::AdoptUiThread,
        &d::RunOnUi,
        &d::RunOnUiAndWait,
        &d::WaitForEvents,
        &d::Wake,
        &d::WindowCreated,
        &d::WindowDestroyed,
        &d::WindowShown,
        &d::WindowResized,
        &d::WindowMoved,
        &d::WindowTextChanged,
        &d::WindowReparented,
        &d::WindowPixelsChanged,
        &d::WindowRaised,
        &d::WindowTopmostChanged,
        &d::FocusChanged,
        &d::CaptureChanged,
        &d::CursorChanged,
        &d::NativePlacement,
        &d::WorkArea,
        &d::ScreenColorBits,
        &d::MonitorCount,
        &d::TrackMenu,
        &d::ShowMessage,
        &d::ChooseFile,
        &d::RunDialog,
        &d::DescribeDialogs,
        &d::MakeWebView,
        &g::Available,
        &g::FormatCount,
        &g::Describe,
        &g::CreateContext,
        &g::DestroyContext,
        &g::CreateOffScreen,
        &g::CreateForWindow,
        &g::Resize,
        &g::Destroy,
        &g::MakeCurrent,
        &g::Swap,
        &g::IsAnyCurrent,
        &g::ProcAddress,
        &g::OnScreen,
        &g::PictureLost,
    };
    return &table;
}
