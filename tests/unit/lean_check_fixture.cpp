// Programs linked as lean launchers are, each with one thing that start-up
// does not handle, for the check of a linked launcher
// (cmake/CheckLeanLauncher.cmake) to refuse. What each does goes through a
// volatile object, or the optimiser would do it at compile time (clang runs
// a constant constructor and resolves a constant ifunc) and leave nothing to
// refuse.

#if defined(FIXTURE_CONSTRUCTOR)
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): what the constructor sets.
volatile int value = 0;
__attribute__((constructor)) void set_value() { value = 1; }
int main() { return value; }

#elif defined(FIXTURE_THREAD_LOCAL)
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): thread-local storage.
thread_local int value = 1;
int main() { return value; }

#elif defined(FIXTURE_IFUNC)
// The address of a function chosen at start by its resolver, stored in
// data: a relocation of its own kind (IRELATIVE) among the relative ones.
extern "C" {
int answer_one() { return 1; }
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): read by the resolver.
int (*volatile candidate)() = &answer_one;
void* resolve_answer() { return reinterpret_cast<void*>(candidate); }
int answer() __attribute__((ifunc("resolve_answer")));
}
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): read as data, not called directly.
int (*volatile chosen)() = &answer;
int main() { return chosen(); }

#elif defined(FIXTURE_POINTERS)
// Pointers stored in data, which the linker lists as relative relocations:
// all there is for the check to find, before a symbol is planted in one
// (lean_check_mutate.cpp). Linked for another processor, never run there.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): what the pointers point to.
int values[2] = {1, 2};
// Read-only after relocation, so that the file has its RELRO segment.
int* const pointers[2] = {&values[0], &values[1]};
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): which pointer main reads.
volatile int chosen_pointer = 0;
int main() { return *pointers[chosen_pointer]; }
#endif
