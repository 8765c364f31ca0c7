// marlune, the detail viewer: one screen per central directory entry.
#include "front/program_frame.h"
#include "marlune/detail_viewer.h"

int main() { return front::RunMainSequence(front::Viewer::Detail, marlune::RunDetailViewer); }
