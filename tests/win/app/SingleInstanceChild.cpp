// A process that makes start-up's single-instance decision and reports it in
// its exit code: 1 when it would step aside for a running instance, 0 when it
// would become the running instance itself. Started by single_instance_test.
#include "app/Startup.h"

int main()
{
    return brisvane::FindInstanceToDeferTo() != nullptr ? 1 : 0;
}
