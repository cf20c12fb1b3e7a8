/*
 * Turns a worker-pool admission result into the failure to answer, and wraps responders so a
 * worker gives back its share before answering.
 */
#include "PoolAdmission.h"

#include "core/UserLimit.h"

#include <string>

namespace brivane::server {

std::optional<Failure> admissionFailure(WorkerPool::Admission admission, WorkerPool::Overflow overflow,
                                        const WorkerPool &pool, std::string_view work, const Failure &busy)
{
    // Accepted and Waiting both mean the job will run, so there is nothing to answer now.
    switch (admission) {
    case WorkerPool::Admission::Accepted:
    case WorkerPool::Admission::Waiting:
        return std::nullopt;
    case WorkerPool::Admission::PoolFull:
        return busy;
    case WorkerPool::Admission::UserAtLimit:
        break;
    }
    // The Wait text names the waiting cap; the Refuse text names the pool's current per-user limit
    // and suggests waiting.
    if (overflow == WorkerPool::Overflow::Wait)
        return userLimitReached(std::string(work) + " waiting", WorkerPool::MaxWaitingPerUser);
    return userLimitReached(std::string(work) + " at once", pool.perUserLimit(), "wait for one to finish");
}

Responder answeringLeavesShare(Responder respond)
{
    // The share is returned before the response is sent. Off a pool thread, leaveShare does
    // nothing.
    return [respond = std::move(respond)](HttpResponse response) {
        WorkerPool::leaveShare();
        respond(std::move(response));
    };
}

} // namespace brivane::server
