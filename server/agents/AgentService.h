#pragma once

#include "AgentRun.h"
#include "Engine.h"
#include "connections/WorkerPool.h"
#include "http/StreamExchange.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace brivane::server::agents {

inline constexpr const char *OpsAgentType = "ssh_ops";

struct AgentOptions
{
    int maxRounds = 8;
    std::chrono::seconds heartbeat {10};
    std::chrono::milliseconds commandTimeout {std::chrono::seconds(60)};
    std::size_t runThreads = 16;
    std::size_t runsPerUser = 4;
};

// The runs in progress: at most one per conversation, each on a thread of its own pool, kept alive by
// heartbeats, stopped by a cancel call or by its client going away.
class AgentService
{
public:
    AgentService(RunServices services, std::unique_ptr<Engine> engine, AgentOptions options);
    ~AgentService(); // stops every run and waits for them
    AgentService(const AgentService &) = delete;
    AgentService &operator=(const AgentService &) = delete;

    const Engine &engine() const { return *m_engine; }
    const AgentOptions &options() const { return m_options; }
    RunServices &services() { return m_services; }

    // Takes the stream request (its body not read yet) to a run thread and answers it there.
    void startRun(const std::string &userId, const std::string &clientAddress,
                  std::shared_ptr<StreamExchange> exchange);
    // Stops the run of the user's session (only that run, when a run id is given). False: none ran.
    bool cancel(const std::string &userId, const std::string &sessionId, const std::string &runId);

private:
    struct Active
    {
        std::string userId;
        std::shared_ptr<AgentRun> run;
    };

    void serve(const std::string &userId, const std::string &clientAddress,
               const std::shared_ptr<StreamExchange> &exchange);
    void beat();

    RunServices m_services;
    std::unique_ptr<Engine> m_engine;
    AgentOptions m_options;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::map<std::string, Active> m_runs; // by session id
    std::thread m_heartbeats;
    WorkerPool m_pool; // last: its threads end before the rest goes
};

} // namespace brivane::server::agents
