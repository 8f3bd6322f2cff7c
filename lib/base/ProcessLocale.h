// The process locale the program takes from the environment (collation, character classes, case
// mapping, multibyte conversion), loaded by the first operation that needs it: a run that
// compares, upper-cases and converts no text never reads the locale's files.
#pragma once

// Called once at the program's start, before any thread: from then on the environment's locale
// is loaded on first use. Without this call (a test, another user of the library) the locale is
// whatever the process has set itself.
void LoadEnvironmentLocaleOnFirstUse();

// Called before every use of the locale: strcoll, towupper, mbrtowc, wcrtomb, a setlocale query.
// Safe on any thread; once the locale is in, it costs one atomic load.
void UseProcessLocale();
