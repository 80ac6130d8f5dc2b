#pragma once

namespace tomorecon {

// The software renderer's thread count for this process.  Mesa's llvmpipe
// reads LP_NUM_THREADS once, when the first OpenGL context is made, so this
// runs before that; a value the user set is kept.
class RendererThreads {
 public:
  // Sets LP_NUM_THREADS, unless set already, to the count that keeps this
  // process's share of the processors busiest while `renderers` renderers
  // draw slices of width x height at once.
  static void Choose(int width, int height, int renderers = 1);

  // The processors a process may keep busy: the node's `online` ones, or,
  // where `ranksOnNode` processes of one distributed run share the node, its
  // share of them; at least one.  (A launcher that binds a rank to fewer
  // processors still gets its share in threads: measured here, more threads
  // than the one core a rank was bound to draw no slower than one.)
  static int CoresOfThisProcess(int online, int ranksOnNode);

  // The processes of this distributed run on this node, as the launcher
  // announces it (OpenMPI's OMPI_COMM_WORLD_LOCAL_SIZE, MPICH's
  // MPI_LOCALNRANKS); 1 when it is not started as several processes or the
  // value is not a positive count.
  static int RanksOnThisNode();
};

}  // namespace tomorecon
