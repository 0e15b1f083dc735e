#pragma once

namespace kestrine {

// Opens a session user's id to the code that makes the session (the account repository) and to the
// session controller, which publishes whose session it is (`SessionLearner`): only they can make a
// key. Everyone else asks the account guard whose work it is.
class SessionKey final {
private:
    SessionKey() = default;

    friend class AuthRepositoryImpl;
    friend class SessionController;
    // Tests read the users they made (tests/support).
    friend struct SessionKeyInTests;
};

} // namespace kestrine
