// Shared by both backends: the steps that the waits for held files count
// against, one thread at a time.

#include "platform/hold_budget.h"

#include "platform/platform.h"

namespace velmora::platform {

namespace {

struct HoldWaits {
    int openSteps = 0;
    std::chrono::milliseconds stepWaited{0};
    std::chrono::milliseconds looseWaited{0};
};

thread_local HoldWaits waits;

}  // namespace

HoldBudget::HoldBudget() {
    if (waits.openSteps++ == 0) {
        waits.stepWaited = std::chrono::milliseconds{0};
    }
}

HoldBudget::HoldBudget(Own /*own*/)
    : own_(true), outerSteps_(waits.openSteps), outerWaitedMs_(waits.stepWaited.count()) {
    waits.openSteps = 1;
    waits.stepWaited = std::chrono::milliseconds{0};
}

HoldBudget::~HoldBudget() {
    if (!own_) {
        --waits.openSteps;
        return;
    }
    waits.openSteps = outerSteps_;
    waits.stepWaited = std::chrono::milliseconds{outerWaitedMs_};
}

std::chrono::milliseconds& heldFileWaits() {
    return waits.openSteps > 0 ? waits.stepWaited : waits.looseWaited;
}

}  // namespace velmora::platform
