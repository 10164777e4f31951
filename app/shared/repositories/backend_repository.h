// The base of the repositories that reach the backend: the session they go through (the client
// and the signed-in user's id, with the one failure for "no backend"). A repository is shared by
// pointer and never copied; the constructor without a session is for test doubles that answer
// every call themselves.
#pragma once

#include "core/backend_session.h"
#include "platform/async/task.h"

#include <memory>

namespace korvanta {

class BackendRepository {
public:
    virtual ~BackendRepository() = default;
    BackendRepository(const BackendRepository&) = delete;
    BackendRepository& operator=(const BackendRepository&) = delete;

protected:
    BackendRepository() = default;
    explicit BackendRepository(BackendSession session) : session_(session) {}

    const BackendSession& session() const { return session_; }

private:
    BackendSession session_;
};

// A future provider's read: the repository's answer to `read`, the repository kept alive until
// it comes.
template <typename Repository, typename Result>
Task<Result> readFrom(std::shared_ptr<Repository> repository, Task<Result> (Repository::*read)()) {
    co_return co_await ((*repository).*read)();
}

}  // namespace korvanta
