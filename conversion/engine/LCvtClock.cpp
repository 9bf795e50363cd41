#include "conversion/engine/LCvtClock.h"

#include "system/tasks/LTimerService.h"
#include "system/tasks/SysTime.h"

namespace {

class ProgramCvtClock final : public LCvtClockInterface {
public:
    int32_t GetTicks() override { return GetSysTicks(); }

    bool StartTimer(LTimerEvent& event, int32_t delay, LTimerCallbackInterface* callback) override {
        return event.Start(delay, callback, true);
    }

    void CancelTimer(LTimerEvent& event) override { GetTimerService().Cancel(&event); }
};

// Trivially destructible state only: the clock outlives every static of the program.
constinit ProgramCvtClock g_programClock;

} // namespace

LCvtClockInterface& GetProgramCvtClock() noexcept {
    return g_programClock;
}
