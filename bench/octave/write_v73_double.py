"""write_v73_double.py FILE ROWS COLS: a v7.3 MAT file in MATLAB's layout (user
block, MATLAB_class) holding x, a ROWS x COLS double matrix of random numbers,
stored contiguous as MATLAB does with -nocompression."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'v73'))
from matv73 import MatV73  # noqa: E402

path, rows, cols = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
m = MatV73(path)
m.put('x', np.random.default_rng(1).random((rows, cols)))
m.close()
