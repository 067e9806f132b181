#include "interaction/KivoraDropCommand.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "control/BaseControl.h"
#include "control/Duzazododiza.h"
#include "control/RenderLockScope.h"
#include "foundation/Trace.h"
#include "foundation/UndoableObject.h"
#include "model/MoveableObject.h"

namespace {

// The host hears that a dropped plan has been taken.
constexpr uint32_t kPlanDroppedMessage = 25348;

std::atomic<bool> planLoadBusy{false};

}  // namespace

// What the command and its load share: the load may outlive the command.
struct KivoraDropCommand::LoadState {
    std::mutex mutex;
    bool commandEnded = false;
    bool loadEnded = false;
    // The transaction id of the group the load merged, written once by the load; the
    // group itself is looked up in the scene, which may have lost it meanwhile.
    std::atomic<bool> merged{false};
    std::atomic<TransactionId> groupId{0};

    // One side has ended; the busy flag clears when both have.
    void EndPart(bool command) {
        std::lock_guard<std::mutex> hold(mutex);
        (command ? commandEnded : loadEnded) = true;
        if (commandEnded && loadEnded) planLoadBusy = false;
    }
};

KivoraDropCommand::KivoraDropCommand(const char* name, bool localFile) : localFile_(localFile) {
    const char* text = name ? name : "";
    if (std::strstr(text, "http")) {
        planURL_ = text;
    } else if (BaseControl* control = theControl()) {
        char address[BaseControl::kPathSize] = {};
        control->AttachPathToDomain(text, address, sizeof address);
        planURL_ = address;
    }
    if (localFile_) localPath_ = text;
}

KivoraDropCommand::~KivoraDropCommand() {
    End();
}

bool KivoraDropCommand::IsLoadBusy() {
    return planLoadBusy;
}

bool KivoraDropCommand::IsLoadFinished() const {
    if (!load_) return false;
    std::lock_guard<std::mutex> hold(load_->mutex);
    return load_->loadEnded;
}

UndoableObject* KivoraDropCommand::GetMergedGroup() const {
    BaseControl* control = theControl();
    if (!control || !load_ || !load_->merged) return nullptr;
    RenderLockScope hold(control);
    UndoableObject* found = FindObjectByTransactionId(control->scene, load_->groupId);
    return found && found->GetOwner() == &control->scene ? found : nullptr;
}

void KivoraDropCommand::End() {
    if (!load_) return;
    std::shared_ptr<LoadState> load = std::move(load_);
    load->EndPart(true);
}

void KivoraDropCommand::Refuse(const char* trace, const char* said, uint32_t* effect) {
    TraceWrite(trace);
    refused_ = true;
    if (effect) *effect = platform::DROPEFFECT_NONE;
    BaseControl* control = theControl();
    if (control && control->mainWindow) control->ShowMessageUntilAction(said);
}

void KivoraDropCommand::Begin(uint32_t, platform::ScreenPoint, uint32_t* effect) {
    BaseControl* control = theControl();
    if (load_ || refused_) return;
    if (!control || !control->IsRunning()) {
        Refuse("Plan drop refused: the editor is not running.", kNotRunningText, effect);
        return;
    }
    // A web plan the page asked for, a dropped plan whose question is still to come, or
    // the load of a plan opened otherwise counts as a plan load too.
    auto* window = dynamic_cast<CDuzazododiza*>(control);
    if ((window && window->webPlanLoading) || control->PlanLoadRuns() ||
        planLoadBusy.exchange(true)) {
        Refuse("Plan drop refused: another plan is loading.", kBusyText, effect);
        return;
    }
    load_ = std::make_shared<LoadState>();
    control->SetRenderEnabled(true);
    std::string path = localPath_;
    if (!localFile_) {
        char cached[BaseControl::kPathSize] = {};
        if (planURL_.empty() ||
            !BaseControl::DownloadToCacheWithRetry(planURL_.c_str(), cached, sizeof cached,
                                                   nullptr)) {
            theTrace().WriteFormat("Dropped plan not fetched: %s", planURL_.c_str());
            load_->EndPart(false);
            Refuse("Plan drop refused: not fetched.", kNotFetchedText, effect);
            return;
        }
        path = cached;
        localPath_ = path;
        control->NoteFetchedPlan(path, planURL_);
    }
    // A plan that would take the place of a scene of objects asks first whether to save
    // it: once the drop has ended, never inside the drag.
    if (window && control->JudgeDroppedPlan(path.c_str()).asksFirst) {
        askAtDrop_ = true;
        load_->EndPart(false);
        return;
    }
    if (!control->TakePlanLoadTurn(false)) {
        load_->EndPart(false);
        Refuse("Plan drop refused: another plan is loading.", kBusyText, effect);
        return;
    }
    std::shared_ptr<LoadState> load = load_;
    const bool started =
        control->StartDroppedPlanLoad(path, false, [control, load](SerializableObject* merged) {
            if (auto* group = dynamic_cast<UndoableObject*>(merged)) {
                load->groupId = group->GetObjectId();
                load->merged = true;
            } else if (auto* window = dynamic_cast<CDuzazododiza*>(control)) {
                window->UpdateWindowTitle();
            }
            load->EndPart(false);
        });
    if (!started) {
        load_->EndPart(false);
        Refuse("Dropped plan not loaded: no worker.", kNotRunningText, effect);
    }
}

void KivoraDropCommand::Place(platform::ScreenPoint point) {
    BaseControl* control = theControl();
    UndoableObject* group = GetMergedGroup();
    if (!control || !group) return;
    RenderLockScope hold(control);
    if (auto* moveable = dynamic_cast<MoveableObject*>(group)) {
        Vector at = GetDropPoint(point);
        at.w = 1.0;
        moveable->SetPosition(at);
    }
}

void KivoraDropCommand::DragOver(uint32_t, platform::ScreenPoint point, uint32_t*) {
    BaseControl* control = theControl();
    if (!control) return;
    control->globalState.SetBoolean(18, true);
    Place(point);
}

void KivoraDropCommand::Drop(uint32_t, platform::ScreenPoint point, uint32_t* effect) {
    BaseControl* control = theControl();
    if (!control) return;
    control->globalState.SetBoolean(18, false);
    // The plan's changed mark is the load's: a plan in place of the scene clears it, and
    // one that did not come (not whole, or not asked for) leaves it as it was.
    if (UndoableObject* group = GetMergedGroup()) {
        RenderLockScope hold(control);
        group->BeginTransaction(true);
        Place(point);
        group->EndUndoStep();
        control->globalState.SetBoolean(0, true);
    } else if (askAtDrop_) {
        if (auto* window = dynamic_cast<CDuzazododiza*>(control))
            window->OpenDroppedPlanLater(localPath_);
    }
    FreeDepthImage();
    // The host hears of a plan taken, not of one refused.
    if (!refused_) control->PostHostMessage(kPlanDroppedMessage);
    if (refused_ && effect) *effect = platform::DROPEFFECT_NONE;
    End();
}

void KivoraDropCommand::Cancel() {
    BaseControl* control = theControl();
    if (control) control->globalState.SetBoolean(18, false);
    FreeDepthImage();
    End();
}
