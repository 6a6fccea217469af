#pragma once

// How long an end-to-end test waits for something the client must show or do. Generous: a wait
// ends as soon as its condition holds, and CI runs suites side by side on two cores.
constexpr int kUiWaitMs = 20000;
