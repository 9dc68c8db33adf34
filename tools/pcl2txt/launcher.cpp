// The pcl2txt executable: everything else, the host functions the module
// imports and the So routines it calls for every character included, is in
// libpcl2txt, a shared library.  Shared libraries are mapped together, so
// those routines lie near the module the tool loads; an executable is
// mapped far from them, and on some CPUs a call to a target that far away
// costs more (on the AMD EPYC this is built on, about a nanosecond, a
// fifth of a one-job conversion).
extern "C" int Pcl2txtMain(int argc, char **argv);

int main(int argc, char **argv) { return Pcl2txtMain(argc, argv); }
