## matload of v7.3 (HDF5) files, in one Octave session: a 400 MB double
## matrix against Octave's own load of the same file (which reads plain
## numeric v7.3 arrays), and a cell of 100,000 small structs (which Octave's
## load cannot read) against matload of the same value in a v7 file and
## against the HDF5 library alone. Run through ./run, which builds the MEX
## files and the file writer (V73_TOOLS).

here = fileparts (mfilename ('fullpath'));
tools = getenv ('V73_TOOLS');
python = '/usr/bin/python3';
if (system ([python ' -c "import h5py" 2>/dev/null']) != 0 || isempty (tools))
  printf ('v7.3 benchmarks skipped: they need python3-h5py and bench/octave/run\n');
  return;
endif

## 1. A 400 MB double matrix, contiguous as MATLAB's -nocompression writes it.
f = [tempname() '.mat'];
[status, out] = system (sprintf ('%s "%s/write_v73_double.py" "%s" 5000 10000', python, here, f));
assert (status == 0, out);
## Octave's load also returns /#refs# (its canonical empty) as __refs_.
assert (isequal (matload (f).x, load (f).x));
[t_m, t_l] = best_by_turns (5, @() matload (f), @() load (f));
printf ('400 MB double, v7.3 file: matload %.3f s, load %.3f s, ratio %.2f (goal <= 1.2)\n', t_m, t_l, t_m / t_l);
delete (f);

## 2. A cell of 100,000 small structs, in MATLAB's v7.3 layout and in a v7 file.
n = 1e5;
c = cell (1, n);
for k = 1:n
  c{k} = struct ('id', k, 'name', 'abc', 'v', [1 2 3]);
endfor
f73 = [tempname() '.mat'];
f7 = [tempname() '.mat'];
[status, out] = system (sprintf ('"%s/v73_cell" write "%s" %d', tools, f73, n));
assert (status == 0, out);
save ('-v7', f7, 'c');
assert (isequal (matload (f73), struct ('c', {c})) && isequal (matload (f7), struct ('c', {c})));
clear c
[t_73, t_7] = best_by_turns (3, @() matload (f73), @() matload (f7));
printf ('cell of 1e5 structs: matload of the v7.3 file (%.0f MB) %.3f s, of the v7 file %.3f s, ratio %.2f (goal <= 2)\n', ...
        dir (f73).bytes / 1e6, t_73, t_7, t_73 / t_7);
## The floor of any reader through the HDF5 library: every object the cell
## refers to opened, its class attribute and data read, nothing built.
t_h = Inf;
for k = 1:3
  [status, out] = system (sprintf ('"%s/v73_cell" read "%s"', tools, f73));
  assert (status == 0, out);
  t_h = min (t_h, str2double (out));
endfor
printf ('cell of 1e5 structs, v7.3: the HDF5 library alone %.3f s, matload %.2f times that\n', t_h, t_73 / t_h);
tic; info = matwhos (f73); t_w = toc;
assert (isequal (info.size, [1 n]));
printf ('cell of 1e5 structs, v7.3: matwhos %.3f s\n', t_w);
delete (f73);
delete (f7);
