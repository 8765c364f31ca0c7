// velnor, the listing viewer: the central directory as one table.
#include "front/program_frame.h"
#include "velnor/listing_viewer.h"

int main(int argc, char** argv) {
  return front::RunMainSequence(front::Viewer::Listing, argc, argv, velnor::RunListingViewer);
}
