#pragma once

/// A mutual-exclusion lock: `lock` blocks until the caller holds it, `unlock` releases it.
class Lockable
{
public:
    virtual ~Lockable() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};
