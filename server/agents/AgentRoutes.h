#pragma once

namespace brivane::server {
class Router;
class AgentStore;
} // namespace brivane::server

namespace brivane::server::agents {

class AgentService;

// The agent list, the conversations and their history, the run stream and its cancel call.
void addAgentRoutes(Router &router, AgentStore &store, AgentService &service);

} // namespace brivane::server::agents
