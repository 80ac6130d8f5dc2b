"""The progress argument of fbp() and fdk()."""

import contextlib


@contextlib.contextmanager
def progress_callback(progress, label):
    """Yields what the reconstruction calls with the percentage done: nothing
    for None or False, a tqdm bar on standard error for True, or the caller's
    own callable."""
    if progress is None or progress is False:
        yield None
    elif progress is True:
        from tqdm import tqdm

        bar = tqdm(total=100, desc=label, unit="%", bar_format="{l_bar}{bar}| {n:.0f} % [{elapsed}<{remaining}]")
        try:
            yield lambda percent: bar.update(percent - bar.n)
        finally:
            bar.close()
    elif callable(progress):
        yield progress
    else:
        raise TypeError("progress must be None, True or a callable taking the percentage done, not %r" % (progress,))
