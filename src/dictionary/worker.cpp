/*
 * Keeps one process-wide hook in an atomic, so setting it cannot race with workers reading it.
 */
#include "dictionary/worker.h"

#include <atomic>

namespace tovanel::dictionary {

namespace {

std::atomic<WorkerStartHook> g_start_hook{nullptr};

}  // namespace

void SetWorkerStartHook(WorkerStartHook hook) { g_start_hook = hook; }

void RunWorkerStartHook() {
  // Loaded once into a local, so the pointer tested is the one called even if the hook changes
  // meanwhile.
  if (const WorkerStartHook hook = g_start_hook) hook();
}

}  // namespace tovanel::dictionary
