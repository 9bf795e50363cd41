#pragma once

// What the test plug-in (TestPlugin.cpp) records of the host's calls, read by the host's tests
// through the plug-in's extra export vp_test_plugin_state.

namespace test_plugin {

inline constexpr int kCodes = 128;
inline constexpr int kLogSize = 64;

struct State {
    int notifications[kCodes]; ///< calls of the general procedure per code
    int shutdownProcCalls;     ///< calls of the shut-down procedure (code 73)
    int exitCalls;             ///< calls of the exit callback
    int actionTablesMade;      ///< tables made for the host
    int executed[kLogSize];    ///< commands run, in order
    int executedCount;
    int descriptorSaves;
    int descriptorLoads;
    int descriptorLoadedValue; ///< the value the descriptor's chunk held (0: none)
    int rendererLoads;
    int opens;
    int renders;
    int closes;
    int lastRenderTime;
    int modifierEvaluations;
    int lastLayer;             ///< parameter Layer at the last evaluation
    int accessorLog[kLogSize]; ///< parameter ids the accessor heard, in order
    int accessorCount;
    int outputSets;       ///< the host's sets of outputs handed over (Renderer::UseOutputSet)
    int opensAtOutputSet; ///< `opens` at the last of them
};

} // namespace test_plugin

/// The test plug-in's extra export.
using TestPluginStateExport = test_plugin::State* (*)();
