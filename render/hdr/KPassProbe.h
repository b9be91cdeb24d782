#pragma once
// Marks where the passes of a frame begin and end, for a profiler that
// installs itself (the frame benchmark times each pass on the GPU this way).
// While none is installed a mark costs one test of a null pointer.

class KPassProbe {
public:
    virtual ~KPassProbe() = default;
    // Passes nest: a pass entered inside another ends before it.
    virtual void Enter(const char* pass) = 0;
    virtual void Leave(const char* pass) = 0;
};

// The installed probe, or null.
extern KPassProbe* ThePassProbe;

// Marks one pass for the life of the scope.
class KProbedPass {
public:
    explicit KProbedPass(const char* pass) : name(pass)
    {
        if (ThePassProbe)
            ThePassProbe->Enter(name);
    }
    ~KProbedPass()
    {
        if (ThePassProbe)
            ThePassProbe->Leave(name);
    }
    KProbedPass(const KProbedPass&) = delete;
    KProbedPass& operator=(const KProbedPass&) = delete;

private:
    const char* name;
};
