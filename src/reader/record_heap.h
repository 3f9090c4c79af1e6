// The memory that records and their arrays live in.
//
// Records are never freed one by one: they are carved out of large blocks and
// all released together when the module detaches (or a test resets it). The
// blocks come from a provider that the platform layer may replace, so that the
// Windows module can keep them in a private heap of its own.
#pragma once

#include <cstddef>

using AcquireBlockFn = void *(*)(std::size_t size);
using ReleaseBlockFn = void (*)(void *block);

// Installs the block provider; null arguments restore the C run-time's
// malloc and free. Call only while no records exist.
void SetRecordHeapProvider(AcquireBlockFn acquire, ReleaseBlockFn release);

// size bytes, aligned for any pointer or integer field; null when the
// provider has no more memory.
void *AllocateRecordMemory(std::size_t size);

// Releases every block handed out so far.
void ReleaseRecordMemory();

// Bytes handed out by AllocateRecordMemory since the last release. Nothing
// in the library asks it: it is for the tests and the benchmarks, which
// measure what an attach takes.
std::size_t RecordMemoryInUse();
