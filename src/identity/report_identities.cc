/*
 * Feeds both readers from a single table walk, handing them error steps as well as structures.
 */
#include "identity/report_identities.h"

#include <utility>

#include "firmware/structure_walk.h"

namespace zim {

ReportIdentities read_report_identities(const EntryPointInfo& entry_point, Bytes table) {
  HardwareDescriptorsReader serial;
  SystemUuidCollector uuids;
  bool reading_serial = true;
  StructureWalk walk = start_walk(table, entry_point, HardwareDescriptorsReader::kTypes);
  while (true) {
    const WalkStep step = next_structure(walk);
    if (step.kind == WalkStep::Kind::End) break;
    // Once take returns false the serial reader gets no more steps; the walk continues for the
    // UUIDs.
    if (reading_serial) reading_serial = serial.take(step);
    uuids.take(step);
  }
  return {serial.result(), std::move(uuids).result()};
}

}  // namespace zim
