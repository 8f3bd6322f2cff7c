// The first-N and last-N cuts of -lm, written once: where each cuts and what it leaves.
#pragma once

#include <cstdint>

#include "ListWindow.h"
#include "Params.h"

// A first-N cut stops the search after N finds, counted in search order before duplicates go and
// before any sorting; a last-N cut keeps the last N of the list once it is found, read and
// sorted. Each cuts at its own place only: a first-N cut leaves the sorted list whole, a last-N
// cut lets the search run to its end.
class TListCut {
 public:
  TListCut(TLimitMode mode, int32_t count) : mode_(mode), count_(count) {}
  explicit TListCut(const TAppParams& p) : TListCut(p.LimitMode, p.LimitCount) {}

  // The finds after which the search stops; 0 for none (no first-N cut, or -lm=0).
  int32_t SearchStop() const { return mode_ == lmFirst && count_ > 0 ? count_ : 0; }
  // Whether anything is cut from the sorted list, which must then be whole before a line is
  // written.
  bool CutsSortedList() const { return mode_ == lmLast; }
  // The window of a sorted list of count files that is written: its last N with a last-N cut
  // (all of it when it is no longer), else all.
  TListWindow Window(int64_t count) const;

 private:
  TLimitMode mode_;
  int32_t count_;
};
