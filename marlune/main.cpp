// marlune, the detail viewer: one screen per central directory entry.
#include "front/program_frame.h"
#include "marlune/detail_viewer.h"

int main(int argc, char** argv) {
  return front::RunMainSequence(front::Viewer::Detail, argc, argv, marlune::RunDetailViewer);
}
