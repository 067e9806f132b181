#pragma once

#include <cstdint>

class LinkedList;

// While a plan loads, a wall may name a neighbour that the plan holds further on: that
// link is made when the neighbour is read (it links back). The ledger keeps the ends that
// wait for their neighbour, and at the end of the load tells of those whose neighbour
// never came, the only ones left free.
namespace wall_link_ledger {

// A load starts on this thread: its walls' waiting ends are kept from now on.
void Begin();
// On the loading thread: the end (1 begin, 2 end) of the wall with list id `wallId` waits
// for the wall `wanted`. False (nothing kept) on any other thread or with no load running.
bool Wait(uint32_t wallId, int end, uint32_t wanted);
// The load has ended: each kept end of a wall of `scene` that is still free is traced as
// a link left free. Answers how many; the ledger is closed.
int End(const LinkedList& scene);

}  // namespace wall_link_ledger
