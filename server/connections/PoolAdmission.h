#pragma once

#include "WorkerPool.h"
#include "core/Expected.h"
#include "http/Router.h"

#include <optional>
#include <string_view>

namespace brivane::server {

// How a user's job that `pool` did not take is answered; nothing when it was taken (Accepted or Waiting).
// `work` names the kind of job for the person who reads the answer ("SSH connection attempts"); `busy` is
// the answer when the pool as a whole is full.
std::optional<Failure> admissionFailure(WorkerPool::Admission admission, WorkerPool::Overflow overflow,
                                        const WorkerPool &pool, std::string_view work, const Failure &busy);

// `respond` for a job of a user's share: answering gives the share back first (WorkerPool::leaveShare).
Responder answeringLeavesShare(Responder respond);

} // namespace brivane::server
