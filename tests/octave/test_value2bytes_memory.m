## value2bytes called 25,000 times on one value must not make the Octave
## process grow. Octave's MEX layer leaks 80 bytes for every array whose
## dimensions are asked for before its cells, fields or imaginary part, so
## each kind of value that is read that way has a row. Resident size is
## compared after a warm-up of every row and of the measuring itself.
1;
function kb = rss_kb ()
  t = fileread ('/proc/self/status');
  kb = str2double (regexp (t, 'VmRSS:\s*(\d+)', 'tokens', 'once'){1});
endfunction
function calls (x, n)
  for k = 1:n
    b = value2bytes (x);
  endfor
endfunction
values = {
  'cell',                {1, 'text'}
  'nested struct',       struct('a', struct('b', {1, 2}), 'c', {{3}})
  'struct with no elements', struct('a', {})
  'complex',             [1+2i 3]
  'complex sparse',      sparse([1i 0; 0 2])
  'old-style object',    pnt(1, 2)
};
n = 25000;
limit_kb = 512;     # the leak is at least 80 * 25,000 bytes: 1953 kB
rss_kb ();           # its own first call grows the process by 450 kB
for r = 1:rows (values)
  calls (values{r, 2}, 2000);
endfor
failed = {};
for r = 1:rows (values)
  before = rss_kb ();
  calls (values{r, 2}, n);
  grown = rss_kb () - before;
  printf ('value2bytes memory: %-24s %+5d kB over %d calls\n', values{r, 1}, grown, n);
  if (grown > limit_kb)
    failed{end + 1} = sprintf ('%s (%+d kB)', values{r, 1}, grown);
  endif
endfor
if (! isempty (failed))
  error ('resident size grew by more than %d kB over %d calls on: %s', limit_kb, n, strjoin (failed, ', '));
endif
