/*
 * Starts, cancels and awaits one run: StartConversion binds the state to the context, zeroes its
 * counters and first error, then sets running and starts the driver thread; CancelConversion and
 * WaitForConversion both join that thread before unbinding.
 */
#include "ConversionRun.h"

#include "ConversionDriver.h"
#include "ConversionState.h"
#include "EngineContext.h"

namespace zorvane {

void StartConversion(EngineContext& ctx, ConversionState& state) {
    ctx.progressWindow = &state;
    state.ResetWorkClock();
    state.paused.store(0);
    state.running.store(0);
    state.aborted.store(0);
    state.fileSamplesPerSecond.store(0);
    state.finishedFilesAudioSeconds.store(0.0);
    state.taskIndex.store(0);
    state.fileSamplesDone.store(0);
    state.overallSamplesDone.store(0);
    state.lastFileWorkMs.store(0);
    state.lastFileAudioSeconds.store(0.0);
    state.runWorkMs.store(0);
    state.failures.clear();
    state.TakeFirstError();
    state.profile.Reset();
    // Set only after every reset, so the driver never sees stale counters.
    state.running.store(1);
    state.driverThread.Start([&ctx] { RunDriver(ctx); });
}

void CancelConversion(EngineContext& ctx, ConversionState& state) {
    // Written before running = 0, so ResumeAfterFailure's second look catches this cancel.
    state.aborted.store(1);
    state.running.store(0);
    WaitForConversion(ctx, state);
}

void WaitForConversion(EngineContext& ctx, ConversionState& state) {
    state.driverThread.Join();
    // Unbinds only this state, leaving a different one bound later untouched.
    if (ctx.progressWindow == &state) {
        ctx.progressWindow = nullptr;
    }
}

} // namespace zorvane
