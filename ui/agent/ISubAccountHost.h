// What the sub-account dialog asks of the window that opens it.
#pragma once

class ISubAccountHost {
public:
    virtual ~ISubAccountHost() = default;
    // Refreshes the agent's products and balances from the gateway and returns once it has answered:
    // the dialog reloads its lists after it. A failure is reported by the host, a success is silent
    // when bsilence is set.
    virtual void QueryBalence(bool bsilence) = 0;
};
