// Stand-in for the standard streams' exit flush; the standard-streams code replaces it.
namespace kelp::io::stdio { void cleanup() {} }
