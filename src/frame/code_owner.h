// Whose code runs on the worker: the program's own (its main function
// during a run, its set-up, the hooks it gave the framework) or the
// framework's on the person's behalf (whatever the message pump dispatches:
// menus, clipping, graphs, drops). The windows the program's code makes
// during a run are the run's.
#pragma once

// The run in progress, counted from 1 over the life of the process; 0
// between runs.
int CurrentRun();
// The calling thread runs the program's own code.
bool ProgramCodeRuns();

// The code in its scope is the program's (true) or the person's (false),
// on this thread; the previous owner comes back at its end.
class CodeOwnerScope {
  public:
    explicit CodeOwnerScope(bool program);
    ~CodeOwnerScope();
    CodeOwnerScope(const CodeOwnerScope&) = delete;
    CodeOwnerScope& operator=(const CodeOwnerScope&) = delete;

  private:
    bool saved_;
};
