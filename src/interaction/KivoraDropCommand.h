#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "interaction/BaseCommandHandler.h"

class UndoableObject;

// Opens a plan dropped on a view: a local plan file, or one named by a web page and
// fetched from the content server. The plan loads on a worker of the control while the
// drag goes on. A plan of one group merges into the scene and follows the pointer until
// it is dropped, which records it as created; a larger plan replaces the scene, after the
// save question when the scene holds objects: that question comes once the drop has
// ended, and the plan loads after it. One plan drop loads at a time: a second one
// meanwhile is refused (the drag is told so) and the status bar says why, as it does for
// a plan that could not be fetched.
class KivoraDropCommand : public BaseCommandHandler, public BaseModelCommand {
public:
    // What the status bar says when a plan drop is not taken.
    static constexpr const char* kBusyText =
        "Another plan is still opening: the dropped plan was not taken.";
    static constexpr const char* kNotRunningText =
        "The editor is busy: the dropped plan was not taken.";
    static constexpr const char* kNotFetchedText =
        "The dropped plan could not be fetched from the server.";

    // `name` is a path (with `localFile`) or an address, whole ("http...") or on the
    // content domain.
    KivoraDropCommand(const char* name, bool localFile);
    ~KivoraDropCommand() override;

    void Begin(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;
    void DragOver(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;
    void Cancel() override;
    void Drop(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;
    // The plan's changed mark follows what the load did (see Drop).
    bool DropChangesPlan() const override { return false; }

    const std::string& GetPlanURL() const { return planURL_; }
    const std::string& GetLocalPath() const { return localPath_; }
    bool IsLocalFile() const { return localFile_; }
    // Whether Begin refused the plan (the drag's effect then says so).
    bool IsRefused() const { return refused_; }
    // Whether this command's load was started and has ended.
    bool IsLoadFinished() const;
    // The group the load merged, once it has; null before, or when the plan did not merge.
    UndoableObject* GetMergedGroup() const;
    // Whether a plan drop holds the one load (from Begin until its command and its load
    // have both ended).
    static bool IsLoadBusy();

    struct LoadState;

private:
    // Moves the merged group to the drop point of the screen point.
    void Place(platform::ScreenPoint point);
    // The command's part of the load ends; the busy flag goes with the last part.
    void End();

    // Refuses the plan: the drag's effect becomes none and the status bar says why.
    void Refuse(const char* trace, const char* said, uint32_t* effect);

    bool localFile_ = false;
    bool refused_ = false;
    // The plan would take the place of a scene of objects: it is opened once the drop
    // has ended, after the save question, and not loaded while the drag lasts.
    bool askAtDrop_ = false;
    std::string planURL_;
    std::string localPath_;
    std::shared_ptr<LoadState> load_;
};
