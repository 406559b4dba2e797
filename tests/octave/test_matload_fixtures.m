## MATLAB-written v7 files, read in place from the shared fixtures: every
## variable comes back in file order, equal to the value of its stream
## fixture (the classic file: to the values its script saved), with the
## warnings the contract names, said once per class for the whole file.
dir_mat = fixture_dir ('mat', 'MAT file fixtures');
dir_obj = fixture_dir ('bytestream-objects', 'MAT file fixtures');
if (isempty (dir_mat) || isempty (dir_obj))
  return;
endif
S = 'matload:objectAsStruct';
E = 'matload:skippedVariable';
## topic, warnings of the whole file
cases = {
  'basic',             {}
  'string',            {}
  'maps',              {}
  'time',              {}
  'tables',            {S}
  'enum',              {S, S, S}
  'function_handles',  {S, 'matload:approximateHandle'}
  'user_defined',      {S, S, S}
  'dynamic',           {S}
  'type_systems',      {E, E}
};
files = dir (fullfile (dir_mat, 'matio_*_v7.mat'));
assert (numel (files) == rows (cases), 'a _v7 fixture without a row here');
for k = 1:rows (cases)
  [topic, warns] = cases{k, :};
  file = fullfile (dir_mat, ['matio_' topic '_v7.mat']);
  got = check_warnings (topic, @() matload (file), warns);
  if (strcmp (topic, 'basic'))
    want = basic_fixture_values ();
  else
    ## One stream per variable; the streams do not keep the file's order.
    streams = dir (fullfile (dir_obj, [topic '_*.bin']));
    want = struct ();
    for j = 1:numel (streams)
      name = streams(j).name(numel (topic) + 2:end - 4);
      try
        want.(name) = bytes2value (read_bytes (fullfile (dir_obj, streams(j).name)));
      catch err
        assert (strcmp (err.identifier, 'bytes2value:unsupportedClass'), err.message);
      end_try_catch
    endfor
    want = orderfields (want, got);   # fails unless both hold the same names
  endif
  names = fieldnames (want);
  if (! isequal (fieldnames (got), names))
    error ('%s: variables %s, expected %s', topic, strjoin (fieldnames (got)', ' '), strjoin (names', ' '));
  endif
  for j = 1:numel (names)
    if (! same_value (got.(names{j}), want.(names{j})))
      error ('%s: variable %s differs', topic, names{j});
    endif
  endfor
  printf ('%s: %d variables ok\n', topic, numel (names));
endfor

## One handle object saved in two variables: equal copies in both.
warning ('off', S);
u = matload (fullfile (dir_mat, 'matio_user_defined_v7.mat'), 'obj_handle_*');
assert (isequal (fieldnames (u), {'obj_handle_1'; 'obj_handle_2'}));
assert (isequal (u.obj_handle_1, u.obj_handle_2, struct ('a', 20)));
