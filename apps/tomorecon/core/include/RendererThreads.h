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
  // The count Choose sets (or LP_NUM_THREADS when that is a count already).
  static int Count(int width, int height, int renderers = 1);
  // The processors this process keeps busy: CoresOfThisProcess of this
  // process's usable processors, the node's and the ranks on it.
  static int Cores();

  // The processors a process may keep busy: the `usable` ones its affinity
  // and CPU quota allow (tomoUsableProcessors), and where `ranksOnNode`
  // processes of one distributed run share the node, at most its share of the
  // node's `online` ones; at least one.  (A launcher that binds each rank to
  // its own processors gives it those; ranks that share one affinity set
  // smaller than the node are not told apart from bound ones, and get the
  // smaller of the set and their share of the node.)
  static int CoresOfThisProcess(int usable, int online, int ranksOnNode);

  // The processes of this distributed run on this node, as the launcher
  // announces it (OpenMPI's OMPI_COMM_WORLD_LOCAL_SIZE, MPICH's
  // MPI_LOCALNRANKS); 1 when it is not started as several processes or the
  // value is not a positive count.
  static int RanksOnThisNode();
};

}  // namespace tomorecon
