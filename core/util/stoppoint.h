#pragma once

namespace varelo {

// Lets a test choose the moment a long operation is killed: when the environment variable
// VARELO_TEST_STOP_AT names `step`, the program writes "varelo-stop: <step>" to standard error
// and waits there until its standard input ends (the test then kills it, or closes the input to
// let it go on). Does nothing otherwise.
void stopPoint(const char *step);

} // namespace varelo
