// marlune, the detail viewer: one screen per central directory entry.
#include "frame/main_sequence.h"
#include "marlune/detail_viewer.h"

int main(int argc, char** argv) {
  return frame::RunMainSequence(frame::Viewer::Detail, argc, argv, marlune::RunDetailViewer);
}
